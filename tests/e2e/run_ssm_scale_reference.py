# Reference values of tests/e2e/run_ssm_scale_test.cpp: the maximum of the exact diffuse
# likelihood of the Nile local level model (statsmodels), which the same model fitted to the
# flow in any units must give times the unit squared.
#     /usr/bin/python3 tests/e2e/run_ssm_scale_reference.py
# (statsmodels itself is fitted in the flow's own units: its optimizer, too, stops far from the
# maximum on the flow times 1e-6 or 1e6.) R's StructTS (tests/e2e/run_ssm_scale_structts.R),
# which scales the series inside, gives 15098.58 and 1469.147 at every scale: its likelihood
# starts from a large finite variance instead of a diffuse level, 2e-5 away.
import numpy as np
import pandas as pd
import statsmodels.api as sm

y = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
m = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True)
r = m.fit(start_params=[15000.0, 1500.0], method='lbfgs', pgtol=1e-12, factr=10, maxiter=1000,
          disp=False)
print(r.params, r.llf)
# [15098.51727601  1469.17627021] -633.4645636362
# statsmodels' llf counts log 2 pi for all 100 observations, the procedure's diffuse log
# likelihood for the 99 after the diffuse level: -633.4645636362 + 0.5 log 2 pi
print(r.llf + 0.5 * np.log(2 * np.pi))
# -632.5456251030
# The standard errors there, 3145.55 and 1280.40, are those of the numpy Hessian in
# tests/e2e/run_ssm_test.cpp (NileStandardErrorsInTwoUnits).

# The airline basic structural model (local linear trend, trigonometric monthly season, noise)
# at fixed variances, for TheAirlineLikelihoodIsTheSameInEveryUnit: statsmodels' exact diffuse
# log likelihood of the log series (counting log 2 pi for all 144 values; the procedure's
# diffuse log likelihood counts it for the 131 after the 13 diffuse states).
air = pd.read_csv('examples/data/airline_log.csv').logair.to_numpy(float)
variances = {'irregular': 0.0002345031, 'level': 0.0002979258, 'slope': 2e-8,
             'season': 3.558724e-06}
bsm = sm.tsa.UnobservedComponents(air, 'lltrend', freq_seasonal=[{'period': 12}],
                                  use_exact_diffuse=True)
llf = bsm.loglike(np.array([variances[k] for k in ('irregular', 'level', 'slope', 'season')]))
print(llf + 6.5 * np.log(2 * np.pi))
# 228.11595815626416 (statsmodels gives the same, less 131 log u, for the series times u = 1e-3,
# 1e3 and 1e6; times 1e-6 its own filter loses the observations)
