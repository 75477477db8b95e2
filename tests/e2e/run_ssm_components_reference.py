# Reference values of tests/e2e/run_ssm_components_test.cpp: the component tables of two models
# at fixed variances against statsmodels' UnobservedComponents.
#  - Nile local level (irregular 15099, level 1469.1), exact diffuse initialisation: the smoothed
#    level and its standard error, the one-step-ahead (predicted) level that the filtered table
#    shows, and the smoothed irregular.
#  - The basic structural model of the log airline passengers (local linear trend, trigonometric
#    monthly season with one variance for every harmonic, irregular), exact diffuse
#    initialisation: the smoothed level and the smoothed season with their standard errors.
import numpy as np
import pandas as pd
import statsmodels.api as sm

nile = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
m = sm.tsa.UnobservedComponents(nile, level='llevel', use_exact_diffuse=True)
r = m.smooth([15099.0, 1469.1])
rows = [0, 1, 27, 42, 99]
sd = lambda v: np.sqrt(np.asarray(v).ravel())
print('nile smoothed level', [(t + 1, r.level.smoothed[t], sd(r.level.smoothed_cov)[t]) for t in rows])
print('nile predicted level', [(t + 1, r.predicted_state[0, t], np.sqrt(r.predicted_state_cov[0, 0, t]))
                               for t in [1, 2, 42, 99]])
eps = r.smoothed_measurement_disturbance.ravel()
eps_sd = np.sqrt(r.smoothed_measurement_disturbance_cov.ravel())
print('nile smoothed irregular', [(t + 1, eps[t], eps_sd[t]) for t in rows])

air = pd.read_csv('examples/data/airline_log.csv')
y = air.iloc[:, 1].to_numpy(float)
b = sm.tsa.UnobservedComponents(y, level='lltrend', freq_seasonal=[{'period': 12}],
                                irregular=True, use_exact_diffuse=True)
# irregular, level, slope, season
rb = b.smooth([2e-4, 3e-4, 1e-6, 4e-6])
rows = [0, 11, 71, 143]
print('bsm smoothed level', [(t + 1, rb.level.smoothed[t], sd(rb.level.smoothed_cov)[t]) for t in rows])
# The season is the sum of the cosine states; its variance is the full quadratic form in the
# smoothed state covariance (statsmodels' freq_seasonal smoothed_cov adds the diagonal only).
g = b.ssm['design'][0].copy()
g[:2] = 0
V = rb.smoothed_state_cov
print('bsm smoothed season', [(t + 1, g @ rb.smoothed_state[:, t], np.sqrt(g @ V[:, :, t] @ g))
                              for t in rows])
# The filtered table shows the one-step-ahead season.
Pp = rb.predicted_state_cov
print('bsm predicted season', [(t + 1, g @ rb.predicted_state[:, t], np.sqrt(g @ Pp[:, :, t] @ g))
                               for t in [71, 143]])
