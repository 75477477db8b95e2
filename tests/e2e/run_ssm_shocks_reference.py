# Reference values of tests/e2e/run_ssm_shocks_test.cpp: the Nile local level model at the
# maximum of its exact diffuse likelihood (started from statsmodels' UnobservedComponents fit,
# maximised by scipy), then the auxiliary
# residuals by numpy: the Kalman filter and the disturbance smoother of the local level model,
# the additive-outlier statistic u_t^2 / D_t of each observation and the level-shock statistic
# r_t^2 / N_t of each year (the shock that reaches the level of the following year).
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize

nile = pd.read_csv('examples/data/nile.csv')
y = nile.flow.to_numpy(float)
years = 1871 + np.arange(len(y))
fit = sm.tsa.UnobservedComponents(y, level='llevel').fit(disp=False, method='nm', maxiter=4000)
fit = sm.tsa.UnobservedComponents(y, level='llevel').fit(fit.params, disp=False)
n = len(y)


def diffuse_loglik(log_params):
    # The diffuse log likelihood of the local level model without its constant (the first
    # observation only sets the level).
    e, h = np.exp(log_params)
    a, P, total = y[0], e + h, 0.0
    for t in range(1, n):
        F = P + e
        v = y[t] - a
        total -= 0.5 * (np.log(F) + v * v / F)
        K = P / F
        a, P = a + K * v, P * (1 - K) + h
    return total


# statsmodels' fit lies about 0.4 percent away from the exact diffuse maximum: maximise that
# likelihood to far below the tolerance of the check.
best = minimize(lambda p: -diffuse_loglik(p), np.log(fit.params), method='Nelder-Mead',
                options={'xatol': 1e-10, 'fatol': 1e-12, 'maxiter': 20000})
s_eps, s_eta = np.exp(best.x)
# The first observation makes the level known: a_2 = y_1, P_2 = s_eps + s_eta.
a = np.zeros(n); P = np.zeros(n); v = np.zeros(n); F = np.zeros(n); K = np.zeros(n)
a[1], P[1] = y[0], s_eps + s_eta
for t in range(1, n):
    v[t] = y[t] - a[t]; F[t] = P[t] + s_eps; K[t] = P[t] / F[t]
    if t + 1 < n:
        a[t + 1] = a[t] + K[t] * v[t]; P[t + 1] = P[t] * (1 - K[t]) + s_eta
r = np.zeros(n); N = np.zeros(n)  # r_t, N_t after observation t (r_n = 0)
u = np.zeros(n); D = np.zeros(n)
rt, Nt = 0.0, 0.0
for t in range(n - 1, 0, -1):
    r[t], N[t] = rt, Nt
    u[t] = v[t] / F[t] - K[t] * rt; D[t] = 1 / F[t] + K[t] ** 2 * Nt
    L = 1 - K[t]
    rt = v[t] / F[t] + L * rt; Nt = 1 / F[t] + L * L * Nt
r[0], N[0] = rt, Nt
ao = u[1:] ** 2 / D[1:]
order = np.argsort(-ao)[:5] + 1
print('parameters', s_eps, s_eta)
for t in order:
    print('AO', years[t], u[t] / D[t], np.sqrt(1 / D[t]), u[t] ** 2 / D[t])
shock = np.where(N > 0, r ** 2 / np.where(N > 0, N, 1), 0)
for t in np.argsort(-shock[:-1])[:5]:
    print('shock of', years[t], 'shown at', years[t + 1], shock[t])
