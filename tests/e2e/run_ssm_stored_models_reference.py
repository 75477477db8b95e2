# References for run_ssm_stored_models_test.cpp (run from the repository root with the system
# python3): the log likelihood and smoothed components of the two models at the fixed
# parameters the test gives both run paths, with exact diffuse initialisation.
#  - The basic structural model of the log airline passengers: local linear trend, a
#    trigonometric monthly season (all six harmonics, one variance) and white noise.
#  - The log UK driver deaths with programmed variances: a random walk level whose variance is
#    exp(a) (1 + month / 12), the same trigonometric season, and white noise of variance
#    exp(b) (1 + law). The level step from time point t to t + 1 has the variance of
#    observation t + 1's month.
import numpy as np
import pandas as pd
import statsmodels.api as sm

air = pd.read_csv('examples/data/airline_log.csv').logair.to_numpy(float)
m = sm.tsa.UnobservedComponents(air, 'lltrend', freq_seasonal=[{'period': 12}],
                                use_exact_diffuse=True)
# irregular, level, slope, season
r = m.smooth([2.345e-4, 2.979e-4, 1.1e-8, 3.559e-6])
print('airline llf %.10f' % r.llf)
for t in [0, 11, 71, 143]:
    print('  %d level %.10f season %.10f' % (t + 1, r.level.smoothed[t], r.freq_seasonal[0].smoothed[t]))

d = pd.read_csv('examples/data/ukdriverdeaths_month.csv')
y = d.logdeaths.to_numpy(float)
month = d.month.to_numpy(float)
law = d.law.to_numpy(float)
n = len(y)
a, b, s = -7.41, -5.73, 1e-7
q = np.exp(a) * (1 + month / 12)
h = np.exp(b) * (1 + law)
m = sm.tsa.UnobservedComponents(y, 'llevel', freq_seasonal=[{'period': 12}],
                                use_exact_diffuse=True)
m.update([h[0], q[0], s])
Q = np.repeat(m.ssm['state_cov'][:, :, None], n, axis=2).copy()
Q[0, 0, :] = np.r_[q[1:], q[-1]]
m.ssm['state_cov'] = Q
m.ssm['obs_cov'] = h.reshape(1, 1, n)
r = m.ssm.smooth()
design = m.ssm['design'][0, 1:]  # the cosine states of the harmonics
season = design @ r.smoothed_state[1:]
print('deaths llf %.10f' % r.llf)
for t in [0, 11, 169, 191]:
    print('  %d level %.10f season %.10f' % (t + 1, r.smoothed_state[0, t], season[t]))
