# Reference values of tests/e2e/run_ssm_stored_tables_test.cpp: the Nile local level model at the
# fixed variances of examples/data/nile_ssm_parms.csv (level 1469.1, irregular 15098.5), from the
# exact diffuse Kalman filter and the Durbin-Koopman disturbance smoother written out in numpy.
# The auxiliary residual of the level, r_t / sqrt(N_t), is the break into the next year; its
# square is the level's overall break chi-square and, the state having one element, the
# maximal state shock. The additive-outlier statistic is u_t^2 / D_t with u_t = v_t / F_t -
# K_t r_t and D_t = 1 / F_t + K_t^2 N_t. The normality statistics are scipy's on the
# standardized one-step-ahead prediction errors v_t / sqrt(F_t) after the diffuse first year.
import numpy as np
import pandas as pd
from scipy import stats

y = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
n = len(y)
years = 1871 + np.arange(n)
s_eta, s_eps = 1469.1, 15098.5
a = np.zeros(n); P = np.zeros(n); v = np.zeros(n); F = np.zeros(n); K = np.zeros(n)
a[1], P[1] = y[0], s_eps + s_eta
for t in range(1, n):
    v[t] = y[t] - a[t]; F[t] = P[t] + s_eps; K[t] = P[t] / F[t]
    if t + 1 < n:
        a[t + 1] = a[t] + K[t] * v[t]; P[t + 1] = P[t] * (1 - K[t]) + s_eta
r = np.zeros(n); N = np.zeros(n)
rt, Nt = 0.0, 0.0
u = np.zeros(n); D = np.zeros(n)
for t in range(n - 1, 0, -1):
    r[t], N[t] = rt, Nt
    u[t] = v[t] / F[t] - K[t] * rt; D[t] = 1 / F[t] + K[t] ** 2 * Nt
    L = 1 - K[t]
    rt = v[t] / F[t] + L * rt; Nt = 1 / F[t] + L * L * Nt
r[0], N[0] = rt, Nt
print('diffuse log likelihood',
      -0.5 * (99 * np.log(2 * np.pi) + np.sum(np.log(F[1:])) + np.sum(v[1:] ** 2 / F[1:])))
z = np.zeros(n)
for t in range(1, n):
    z[t] = r[t - 1] / np.sqrt(N[t - 1]) if N[t - 1] > 1e-12 else 0.0
for t in np.argsort(-z * z)[:3]:
    print('break', years[t], z[t], z[t] ** 2, stats.chi2.sf(z[t] ** 2, 1))
ao = u[1:] ** 2 / D[1:]
t = 1 + int(np.argmax(ao))
print('ao', years[t], u[t] / D[t], np.sqrt(1 / D[t]), ao[t - 1], stats.chi2.sf(ao[t - 1], 1))
# The normality panels: the 99 prediction errors after the diffuse first year, and the 100
# outlier estimates u_t / D_t, the first year's from a filter started at a variance of 1e12 (the
# diffuse limit).
print('prediction errors', stats.jarque_bera(v[1:]).statistic)
a1, P1 = 0.0, 1e12
vk = np.zeros(n); Fk = np.zeros(n); Kk = np.zeros(n)
for t in range(n):
    vk[t] = y[t] - a1; Fk[t] = P1 + s_eps; Kk[t] = P1 / Fk[t]
    a1, P1 = a1 + Kk[t] * vk[t], P1 * (1 - Kk[t]) + s_eta
rk, Nk, uk, Dk = 0.0, 0.0, np.zeros(n), np.zeros(n)
for t in range(n - 1, -1, -1):
    uk[t] = vk[t] / Fk[t] - Kk[t] * rk; Dk[t] = 1 / Fk[t] + Kk[t] ** 2 * Nk
    rk = vk[t] / Fk[t] + (1 - Kk[t]) * rk; Nk = 1 / Fk[t] + (1 - Kk[t]) ** 2 * Nk
print('outlier estimates', stats.jarque_bera(uk / Dk).statistic)
for year in [1899, 1913]:
    t = year - 1871
    print('forecast', year, a[t], np.sqrt(F[t]), v[t])

# The cars regression of cars_ssm_stored_regression.tm at the noise variance 236.5.
cars = pd.read_csv('examples/data/cars.csv')
X = np.c_[np.ones(len(cars)), cars.speed]
XtX = X.T @ X
print('regression', np.linalg.solve(XtX, X.T @ cars.dist.to_numpy(float)),
      np.sqrt(np.diag(236.5 * np.linalg.inv(XtX))))

# The smoothed level at the missing months of examples/data/quarter_end_flow.csv (random walk
# variance 0.25, noise 0.09), from a filter started at a variance of 1e10 (the diffuse limit).
qe = pd.read_csv('examples/data/quarter_end_flow.csv', na_values='.').y.to_numpy(float)
m = len(qe)
am = np.zeros(m); Pm = np.zeros(m); vm = np.zeros(m); Fm = np.zeros(m); Km = np.zeros(m)
at, Pt = 0.0, 1e10
for t in range(m):
    am[t], Pm[t] = at, Pt
    if np.isnan(qe[t]):
        Pt = Pt + 0.25
        continue
    vm[t] = qe[t] - at; Fm[t] = Pt + 0.09; Km[t] = Pt / Fm[t]
    at, Pt = at + Km[t] * vm[t], Pt * (1 - Km[t]) + 0.25
rm, Nm = 0.0, 0.0
for t in range(m - 1, -1, -1):
    if not np.isnan(qe[t]):
        rm = vm[t] / Fm[t] + (1 - Km[t]) * rm; Nm = 1 / Fm[t] + (1 - Km[t]) ** 2 * Nm
    if t in (0, 1, 3):
        print('smoothed', t + 1, am[t] + Pm[t] * rm, np.sqrt(Pm[t] - Pm[t] ** 2 * Nm))

# The OUTPUT statement's limits, read alike by both paths: BREAK(ALPHA=0.3 MAXNUM=4 MAXPCT=9)
# bounds the maximal state shocks to min(ceil(9), 4) = 4 rows with p below 0.3 (the largest
# values on the stored-model path), AO(ALPHA=0.25 MAXNUM=6 MAXPCT=8) the outliers to
# min(ceil(8), 6) = 6 rows with p below 0.25, and ALPHA=0.2 sets the OUT= limits at
# norm.ppf(0.9) standard errors.
shocks = [(years[t], z[t] ** 2) for t in np.argsort(-z * z) if stats.chi2.sf(z[t] ** 2, 1) < 0.3]
print('shocks', shocks[:4])
aos = [(years[t], ao[t - 1]) for t in 1 + np.argsort(-ao) if stats.chi2.sf(ao[t - 1], 1) < 0.25]
print('outliers', aos[:6])
t = 1899 - 1871
print('limits', stats.norm.ppf(0.9), a[t] - stats.norm.ppf(0.9) * np.sqrt(F[t]),
      a[t] + stats.norm.ppf(0.9) * np.sqrt(F[t]))
