# Reference values of tests/e2e/run_ssm_breaks_test.cpp: the level break statistics of the Nile
# local level model at the maximum of its exact diffuse likelihood, from the Durbin-Koopman
# disturbance smoother written out in numpy. The smoothed level disturbance eta_t = q r_t has
# variance q - q N_t q, so its standardized form (the auxiliary residual of the level) is
# r_t / sqrt(N_t); it is the break that shows at the next year. The one-element level has the
# square of that z value as its overall chi-square (1 degree of freedom). p-values by
# scipy.stats.chi2.sf; the critical value of the peak form is chi2.ppf(0.99, 1).
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize
from scipy.stats import chi2

nile = pd.read_csv('examples/data/nile.csv')
y = nile.flow.to_numpy(float)
years = 1871 + np.arange(len(y))
n = len(y)
fit = sm.tsa.UnobservedComponents(y, level='llevel').fit(disp=False, method='nm', maxiter=4000)
fit = sm.tsa.UnobservedComponents(y, level='llevel').fit(fit.params, disp=False)


def diffuse_loglik(log_params):
    # The first observation only sets the diffuse level.
    e, h = np.exp(log_params)
    a, P, total = y[0], e + h, 0.0
    for t in range(1, n):
        F = P + e
        v = y[t] - a
        total -= 0.5 * (np.log(F) + v * v / F)
        K = P / F
        a, P = a + K * v, P * (1 - K) + h
    return total


best = minimize(lambda p: -diffuse_loglik(p), np.log(fit.params), method='Nelder-Mead',
                options={'xatol': 1e-10, 'fatol': 1e-12, 'maxiter': 20000})
s_eps, s_eta = np.exp(best.x)
a = np.zeros(n); P = np.zeros(n); v = np.zeros(n); F = np.zeros(n); K = np.zeros(n)
a[1], P[1] = y[0], s_eps + s_eta
for t in range(1, n):
    v[t] = y[t] - a[t]; F[t] = P[t] + s_eps; K[t] = P[t] / F[t]
    if t + 1 < n:
        a[t + 1] = a[t] + K[t] * v[t]; P[t + 1] = P[t] * (1 - K[t]) + s_eta
r = np.zeros(n); N = np.zeros(n)  # r_t, N_t after observation t (r_{n-1} = 0)
rt, Nt = 0.0, 0.0
for t in range(n - 1, 0, -1):
    r[t], N[t] = rt, Nt
    L = 1 - K[t]
    rt = v[t] / F[t] + L * rt; Nt = 1 / F[t] + L * L * Nt
r[0], N[0] = rt, Nt
# z of the break into time point t (t >= 1): the level disturbance of t - 1.
z = np.zeros(n)
for t in range(1, n):
    z[t] = r[t - 1] / np.sqrt(N[t - 1]) if N[t - 1] > 1e-12 else 0.0
print('parameters', s_eps, s_eta)
for t in np.argsort(-z * z)[:5]:
    print('largest', years[t], t + 1, z[t], z[t] ** 2, chi2.sf(z[t] ** 2, 1))
critical = chi2.ppf(0.99, 1)
print('critical', critical)
run, best_t = False, None
for t in range(n):
    if z[t] ** 2 > critical:
        if not run or z[t] ** 2 > z[best_t] ** 2:
            best_t = t
        run = True
    elif run:
        print('peak', years[best_t], z[best_t], z[best_t] ** 2)
        run = False
if run:
    print('peak', years[best_t], z[best_t], z[best_t] ** 2)
for year in [1872, 1899, 1900, 1913, 1970]:
    t = year - 1871
    print('detail', year, z[t], chi2.sf(z[t] ** 2, 1))
