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

# The gap the program's _ID_DELTA_ holds: on the time points 1 2 4 5 8 9 10 the gaps before
# each point are 1 1 2 1 3 1 1 (1 at the first). The level moves with variance 100 * gap and
# is observed with variance gap + 1, from a diffuse start; the diffuse log likelihood (without
# the diffuse observation's term, as the procedure prints it) is -20.379851949665.
t = np.array([1, 2, 4, 5, 8, 9, 10.])
y = np.array([3, 4, 3.5, 5, 4, 6, 5.])
gap = np.r_[1, np.diff(t)]
a, P, ll = y[0], gap[0] + 1, 0.0
for k in range(1, len(t)):
    P += 100 * gap[k]
    F = P + gap[k] + 1
    v = y[k] - a
    ll -= 0.5 * (np.log(2 * np.pi) + np.log(F) + v * v / F)
    a, P = a + P / F * v, P * (1 - P / F)
print('gap log likelihood', repr(ll))

# Quarterly time points under INTERVAL=MONTH are all 3 months apart: equally spaced, the model
# takes them as consecutive time points one step apart, so _ID_DELTA_ is 1 on every row and the
# level (variance 0.5 * gap, observed with variance 0.25) moves over unit gaps: statsmodels'
# exact diffuse local level gives the log likelihood -10.078212914513 (over gaps of 3 it would
# be -10.902596932927).
y = np.array([3, 4, 3.5, 5, 4, 6, 5, 5.5])
for gap in (1.0, 3.0):
    r = sm.tsa.UnobservedComponents(y, 'llevel').smooth([0.25, 0.5 * gap])
    print('quarterly under month, gap', gap, 'llf', repr(r.llf))

# The cars data with the speed as ID: several rows share a time point, the level moves with
# variance exp(lq) * gap between the points. The maximum of the diffuse likelihood over
# (lq, log noise variance), by a scalar filter with a large initial variance kappa (log L +
# 0.5 log kappa + 0.5 log 2 pi in the limit), is at lq = 4.410912 with log L = -209.269255.
from scipy.optimize import minimize
d = pd.read_csv('examples/data/cars.csv')
sp, y = d.speed.values.astype(float), d.dist.values.astype(float)


def cars_loglik(p, kappa=1e8):
    a, P, ll = 0.0, kappa, 0.0
    for t in range(len(y)):
        if t > 0 and sp[t] > sp[t - 1]:
            P += np.exp(p[0]) * (sp[t] - sp[t - 1])
        F, v = P + np.exp(p[1]), y[t] - a
        ll -= 0.5 * (np.log(2 * np.pi) + np.log(F) + v * v / F)
        a, P = a + P / F * v, P * (1 - P / F)
    return ll + 0.5 * np.log(kappa) + 0.5 * np.log(2 * np.pi)


r = minimize(lambda p: -cars_loglik(p), [4, 5], method='Nelder-Mead',
             options={'xatol': 1e-9, 'fatol': 1e-11, 'maxiter': 5000})
print('cars by speed: lq', r.x[0], 'llf', -r.fun)

# Two rows per time point t = 1..30, y = 3 sin(t) + 0.7 cos(3t + k) + 1e6 (t >= 12) for row
# k = 0, 1, and a level whose W= pulse at t = 12 takes the step: a bivariate local level with
# the step as a constant diffuse state loaded from t = 12 on (the pulse carried by the identity
# transition), fitted by statsmodels' exact diffuse filter.
from statsmodels.tsa.statespace.mlemodel import MLEModel

T = 30
t = np.arange(1, T + 1)
rows = np.array([[3 * np.sin(u) + 0.7 * np.cos(3 * u + k) + (1e6 if u >= 12 else 0.0)
                  for k in range(2)] for u in t])
step = (t >= 12).astype(float)


class StepLevel(MLEModel):
    def __init__(self, endog):
        super().__init__(endog, k_states=2, k_posdef=1, initialization='diffuse')
        design = np.zeros((2, 2, T))
        design[:, 0, :] = 1.0
        design[:, 1, :] = step
        self['design'] = design
        self['transition'] = np.eye(2)
        self['selection'] = np.array([[1.0], [0.0]])

    @property
    def start_params(self):
        return np.array([1.0, 1.0])

    def transform_params(self, p):
        return p ** 2

    def untransform_params(self, p):
        return np.sqrt(p)

    def update(self, params, **kw):
        params = super().update(params, **kw)
        self['state_cov', 0, 0] = params[0]
        self['obs_cov'] = np.eye(2) * params[1]


m = StepLevel(rows)
r = m.fit(disp=False, method='nm', maxiter=5000)
r = m.fit(r.params, disp=False, method='bfgs')
print('two rows per point with a W= step: level, irregular variance', r.params)

# The regressor x = 1{date > 1920} of a lagged response at given parameters (the lake Huron
# deviations): y_t = mu_t + 0.9 y_{t-1} - 0.2 y_{t-2} + beta x_t + e_t with the pre-sample
# values diffuse, so the first two equations only fix them and beta is the GLS estimate of the
# local level with regressor on t >= 3 of y_t - 0.9 y_{t-1} + 0.2 y_{t-2} (level variance 0.05,
# irregular variance 0.4, exact diffuse): beta -0.447021103, standard error 0.535936687.
d = pd.read_csv('examples/data/lakehuron.csv')
y = d.centred.to_numpy()
x = (pd.to_datetime(d.date) > '1920-01-01').astype(float).to_numpy()
w = y[2:] - 0.9 * y[1:-1] + 0.2 * y[:-2]
m = sm.tsa.UnobservedComponents(w, 'llevel', exog=x[2:], mle_regression=False,
                                use_exact_diffuse=True)
r = m.smooth(np.array([0.4, 0.05]))
print('lagged response regressor: beta', r.smoothed_state[1, -1],
      np.sqrt(r.smoothed_state_cov[1, 1, -1]))
