# Reference values of the regression rows of responses that follow a response with lag states
# or a state of its own (tests/e2e/run_ssm_estimates_test.cpp): each such response is an
# equation of its own (its own irregular, no shared state), so its coefficient is least squares
# of the response on its regressor alone, with the standard error at the estimated variance
# RSS / (n - 1) or, where the variance is given, sqrt(v / x'x).
#     /usr/bin/python3 tests/e2e/run_ssm_response_columns_reference.py
import numpy as np
import pandas as pd
import statsmodels.api as sm

pair = pd.read_csv('examples/data/varma_pair.csv')
fit = sm.OLS(pair.y2, pair.t / 100).fit()
print('y2 on t / 100 beside a lagged y1:', repr(fit.params.iloc[0]), repr(fit.bse.iloc[0]))

totals = pd.read_csv('examples/data/quarter_totals.csv')
x = np.sin(totals.t)
print('t on sin(t) beside a distributed y, variance 2:', repr(np.sum(x * totals.t) / np.sum(x * x)),
      repr(np.sqrt(2 / np.sum(x * x))))
