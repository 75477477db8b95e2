# Reference values of run_ssm_stored_inputs_test.cpp: the Nile local level with the dam step
# (1 from 1899 on) as a regressor that is a state with a diffuse start, as the procedure treats
# regression coefficients, fitted by statsmodels with the exact diffuse initialisation.
#   /usr/bin/python3 tests/e2e/run_ssm_stored_inputs_reference.py
# prints params [16300.587, 7.6e-10] (irregular, level variance), llf -619.947 and
# beta -247.777778 with standard error 28.435205.
import numpy as np
import pandas as pd
import statsmodels.api as sm

d = pd.read_csv('examples/data/nile.csv')
y = d.flow.values.astype(float)
dam = (pd.to_datetime(d.date).dt.year >= 1899).astype(float).values
m = sm.tsa.UnobservedComponents(y, 'llevel', exog=dam, mle_regression=False,
                                use_exact_diffuse=True)
r = m.fit(method='nm', maxiter=5000, disp=0)
r = m.fit(start_params=r.params, method='bfgs', disp=0)
print('params', r.params, 'llf', r.llf)
print('beta', r.smoothed_state[1, -1], np.sqrt(r.smoothed_state_cov[1, 1, -1]))
