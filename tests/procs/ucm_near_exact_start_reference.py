"""Reference of the basic structural model of the quarterly airline passengers of
examples/data/airline_fiscal.csv (47 quarters of a fiscal year from February: irregular, level,
slope and a trigonometric season of 4, every state diffuse) near the irregular's bound 0, where
the first observation is almost exact: F_1 is the irregular variance alone and v_1^2 / F_1 is
about 2e10 in every unit of the series.

The likelihood is de Jong's diffuse likelihood from a filter of its own (numpy): the Kalman
filter from a zero initial state over the series and over the columns of the five initial states,
  logL = -0.5 [(n - d) log 2 pi + sum log F_t + q - s' S^-1 s + log |S|],  n - d = 42,
with q - s' S^-1 s, the normalized residual sum of squares, from the square-root form (numpy's
least squares on the rows [E_t v_t] / sqrt(F_t)), so that no v_t^2 / F_t is summed before the
regression takes it out. Multiplying the series by c multiplies the variances by c^2 and shifts
logL by -42 log c. The maximum has the irregular on its bound: the search over the log variances
of level, slope and season holds the irregular at 1e-9 of the level's (Nelder-Mead), and the
likelihood there is that of the bound to the digits shown.
Run: /usr/bin/python3 tests/procs/ucm_near_exact_start_reference.py"""
import csv
import math

import numpy as np
from scipy.optimize import minimize

y = np.array([float(r["passengers"]) for r in csv.DictReader(open("examples/data/airline_fiscal.csv"))])
n = len(y)


def loglik(irregular, level, slope, season):
    m = 5
    T = np.zeros((m, m))
    T[0, 0] = T[0, 1] = T[1, 1] = 1.0
    T[2:4, 2:4] = [[0.0, 1.0], [-1.0, 0.0]]  # the harmonic of period 4
    T[4, 4] = -1.0                              # the harmonic of period 2
    Q = np.diag([level, slope, season, season, season])
    Z = np.array([1.0, 0.0, 1.0, 0.0, 1.0])
    a = np.zeros(m)
    A = np.eye(m)
    P = np.zeros((m, m))
    logF = 0.0
    rows = []
    for t in range(n):
        v = y[t] - Z @ a
        V = -(Z @ A)
        F = Z @ P @ Z + irregular
        K = T @ P @ Z / F
        logF += math.log(F)
        rows.append(np.append(V, v) / math.sqrt(F))
        a = T @ a + K * v
        A = T @ A + np.outer(K, V)
        P = T @ P @ (T - np.outer(K, Z)).T + Q
    R = np.array(rows)
    X, r = R[:, :m], R[:, m]
    beta = np.linalg.lstsq(X, -r, rcond=None)[0]
    residual = r + X @ beta
    quad = residual @ residual
    logdet = np.linalg.slogdet(X.T @ X)[1]
    return -0.5 * ((n - m) * math.log(2 * math.pi) + logF + quad + logdet), quad


fixed = (7.67312264e-06, 304.63995, 5.77641191, 52.4855037)
L, q = loglik(*fixed)
print("at irregular %.9g, level %.9g, slope %.9g, season %.9g:" % fixed)
print("  logL %.6f, normalized residual sum of squares %.6f" % (L, q))

f = lambda u: -loglik(1e-9 * math.exp(u[0]), *np.exp(u))[0]
r = minimize(f, np.log([303.7, 5.94, 52.5]), method="Nelder-Mead",
             options=dict(xatol=1e-9, fatol=1e-11, maxiter=20000, maxfev=20000))
print("maximum, irregular on its bound: level %.8g, slope %.8g, season %.8g, logL %.6f"
      % (*np.exp(r.x), -r.fun))
for c in (1.0, 1e3, 1e6):
    print("  c = %g: logL %.6f" % (c, -r.fun - 42 * math.log(c)))
