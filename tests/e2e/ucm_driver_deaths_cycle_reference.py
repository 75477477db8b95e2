"""Reference maxima of the model of examples/programs/driver_deaths_ucm_decomp.tm: the UK driver
deaths (examples/data/ukdriverdeaths.csv, 192 months) multiplied by c, with the seat-belt law as
a regressor, an irregular, a random-walk level, a trigonometric season of 12 (one variance for
its eleven states) and a damped cycle [rho cos l, rho sin l; -rho sin l, rho cos l] whose two
states have the disturbance variance s and start at their stationary variance s / (1 - rho^2).

The likelihood is de Jong's diffuse likelihood from a filter of its own (numpy): the Kalman filter
from a zero initial state over the series and over the columns of the 13 diffuse elements (level,
eleven season states, the law's coefficient),
  logL = -0.5 [(n - d) log 2 pi + sum log F_t + q + log |S|],  n - d = 179,
q the normalized residual sum of squares after the diffuse elements (numpy's least squares on the
rows [E_t v_t] / sqrt(F_t)). Multiplying the series by c multiplies the variances by c^2 and
shifts logL by -179 log c; each scale is searched on its own data.

The likelihood has two maxima: one with the cycle's period at infinity (l = 0, the cycle an
AR(1)), one with a cycle of 13.2 months, 0.65 higher. Searched in the log variances, atanh rho
and the logit of l / pi (Nelder-Mead, then BFGS) from a start near each. Printed
(numpy, scipy), irregular, level, season, rho, then the period, the cycle's variance
and logL:
  c=1     [5541.1295, 756.06614, 0.40122676, 0.44162663] 3.1814e+05 6590.6262 -1144.648274
  c=1     [9320.2044, 816.5412, 2.8763857, 0.8929331] 13.213 643.26791 -1144.002634
  c=0.001 [0.0055411306, 0.00075606625, 4.0122657e-07, 0.4416266] 3.0845e+05 0.0065906252 91.839921
  c=0.001 [0.0093202033, 0.00081654141, 2.8763839e-06, 0.89293308] 13.213 0.00064326838 92.485561
  c=1000  [5.5411318e+09, 7.5606613e+08, 401227.75, 0.44162668] 3.9629e+05 6.5906244e+09 -2381.136469
  c=1000  [9.3202041e+09, 8.1654151e+08, 2876387.9, 0.89293325] 13.213 6.4326706e+08 -2380.490829
(the first maximum's period is where the search stopped: the likelihood is even in l, flat near
0), and the logL at the point the search used to end at in the data's own units (season
0.00033426, the cycle's period 596313654): -1144.653216, 0.0049 below the maximum it lies next
to. The season's variance there is 4e-8 of the cycle's, where the search's coordinate 0.5 log v
gives the likelihood a slope of 2 v dlogL/dv = 1.65e-5 (dlogL/dv = 0.025).
Run from the repository's root: /usr/bin/python3 tests/e2e/ucm_driver_deaths_cycle_reference.py
"""
import csv
import math

import numpy as np
from scipy.optimize import minimize

rows = [r for r in csv.DictReader(open("examples/data/ukdriverdeaths.csv")) if r["deaths"]]
deaths = np.array([float(r["deaths"]) for r in rows])
law = np.array([float(r["law"]) for r in rows])


def system(rho, lam):
    m = 14
    T = np.zeros((m, m))
    Z = np.zeros(m)
    T[0, 0] = Z[0] = 1.0
    k = 1
    for j in range(1, 7):
        w = 2 * math.pi * j / 12
        if j < 6:
            T[k:k + 2, k:k + 2] = [[math.cos(w), math.sin(w)], [-math.sin(w), math.cos(w)]]
            Z[k] = 1.0
            k += 2
        else:
            T[k, k] = -1.0
            Z[k] = 1.0
            k += 1
    c, s = rho * math.cos(lam), rho * math.sin(lam)
    T[12:14, 12:14] = [[c, s], [-s, c]]
    Z[12] = 1.0
    return T, Z


def loglik(y, irregular, level, season, rho, lam, cycle):
    T, Z = system(rho, lam)
    m, d = 14, 13
    Q = np.diag([level] + [season] * 11 + [cycle, cycle])
    a = np.zeros(m)
    A = np.zeros((m, d))
    A[:12, :12] = np.eye(12)
    P = np.zeros((m, m))
    P[12, 12] = P[13, 13] = cycle / (1 - rho * rho)
    logF = 0.0
    R = []
    for t in range(len(y)):
        v = y[t] - Z @ a
        V = -(Z @ A)
        V[12] -= law[t]
        F = Z @ P @ Z + irregular
        K = T @ P @ Z / F
        logF += math.log(F)
        R.append(np.append(V, v) / math.sqrt(F))
        a = T @ a + K * v
        A = T @ A + np.outer(K, V)
        P = T @ P @ (T - np.outer(K, Z)).T + Q
    R = np.array(R)
    X, r = R[:, :d], R[:, d]
    beta = np.linalg.lstsq(X, -r, rcond=None)[0]
    res = r + X @ beta
    return -0.5 * ((len(y) - d) * math.log(2 * math.pi) + logF + res @ res
                   + np.linalg.slogdet(X.T @ X)[1])


def unpack(u):
    return (math.exp(u[0]), math.exp(u[1]), math.exp(u[2]), math.tanh(u[3]),
            math.pi / (1 + math.exp(-u[4])), math.exp(u[5]))


def pack(p):
    return [math.log(p[0]), math.log(p[1]), math.log(p[2]), math.atanh(p[3]),
            math.log(p[4] / (math.pi - p[4])), math.log(p[5])]


def fit(c, start):
    y = c * deaths
    f = lambda u: -loglik(y, *unpack(u))
    r = minimize(f, pack(start), method="Nelder-Mead",
                 options=dict(xatol=1e-10, fatol=1e-12, maxiter=40000, maxfev=40000))
    r = minimize(f, r.x, method="BFGS", options=dict(gtol=1e-8))
    p = unpack(r.x)
    print("c=%g" % c, ["%.8g" % v for v in p[:4]], "period %.5g" % (2 * math.pi / p[4]),
          "%.8g" % p[5], "logL %.6f" % -r.fun)


fit(1.0, (5360, 754, 1e-3, 0.43, 1e-3, 6899))
fit(1.0, (5000, 700, 10, 0.5, 0.5, 5000))
for c in (1e-3, 1e3):
    fit(c, (5541 * c * c, 756 * c * c, 0.4 * c * c, 0.44, 2e-5, 6590 * c * c))
    fit(c, (9320 * c * c, 816 * c * c, 2.9 * c * c, 0.89, 0.4755, 643 * c * c))
print("at the search's old end: logL %.6f" % loglik(
    deaths, 5360.20105, 754.449153, 0.00033426, 0.43057971, 2 * math.pi / 596313654, 6899.46379))
