#!/usr/bin/python3
# Reference values for vxsorbet_mvn_test.cpp: multivariate normal rectangle probabilities
# P(a < X < b), X ~ N(0, R), by scipy.stats.multivariate_normal.cdf (Genz's quasi-Monte Carlo
# with a tight error target), and -log of them. Run: /usr/bin/python3 vxsorbet_mvn_reference.py
import numpy as np
from scipy.stats import multivariate_normal

INF = np.inf
cases = [
    # (correlation matrix, lower, upper)
    ([[1, .5, .3], [.5, 1, .2], [.3, .2, 1]], [-INF, -INF, -INF], [0.3, -0.2, 1.1]),
    ([[1, -.4, .6], [-.4, 1, -.3], [.6, -.3, 1]], [-1.0, 0.2, -INF], [0.8, INF, 0.5]),
    ([[1, .9, .8], [.9, 1, .85], [.8, .85, 1]], [1.0, 0.5, -INF], [INF, INF, 2.0]),
    ([[1, .3, .2, .1], [.3, 1, .4, .25], [.2, .4, 1, -.2], [.1, .25, -.2, 1]],
     [-INF, -0.5, -1.0, 0.0], [1.0, 1.5, INF, 2.0]),
    ([[1, -.5, .3, .4], [-.5, 1, -.2, -.1], [.3, -.2, 1, .6], [.4, -.1, .6, 1]],
     [0.5, -INF, -2.0, -INF], [INF, 0.0, -0.5, 1.0]),
]
for r, a, b in cases:
    p = multivariate_normal.cdf(np.array(b, float), mean=np.zeros(len(a)), cov=np.array(r, float),
                                lower_limit=np.array(a, float), maxpts=10_000_000, abseps=1e-9,
                                releps=0)
    print(f"{p:.10f}  {-np.log(p):.10f}")

# Case 1 (all components below their limits b): derivatives of F = -log P.
#   dP/db_1 = phi(b_1) P(X_2 < b_2, X_3 < b_3 | X_1 = b_1)
#   dP/drho_21 = phi_2(b_1, b_2; rho_21) P(X_3 < b_3 | X_1 = b_1, X_2 = b_2)   (Plackett)
r = np.array(cases[0][0], float); b = np.array(cases[0][2], float)
P = multivariate_normal.cdf(b, mean=np.zeros(3), cov=r, maxpts=10_000_000, abseps=1e-10, releps=0)
from scipy.stats import norm
s12 = r[1:, 0]; cond = r[1:, 1:] - np.outer(s12, s12)
dP_db1 = norm.pdf(b[0]) * multivariate_normal.cdf(b[1:], mean=s12 * b[0], cov=cond)
i2 = [0, 1]; r2 = r[np.ix_(i2, i2)]; c = r[2, i2]
w = np.linalg.solve(r2, c); m3 = w @ b[:2]; v3 = 1 - c @ w
dP_drho21 = multivariate_normal.pdf(b[:2], mean=np.zeros(2), cov=r2) * norm.cdf((b[2] - m3) / np.sqrt(v3))
print(f"dF/db1 {-dP_db1 / P:.10f}  dF/drho21 {-dP_drho21 / P:.10f}")
# A value component first: x_1 = 0.3 observed, X_2 < -0.2, X_3 < 1.1.
v = 0.3
pc = multivariate_normal.cdf(b[1:], mean=s12 * v, cov=cond, abseps=1e-10, releps=0)
print(f"value-first {-norm.logpdf(v) - np.log(pc):.10f}")
