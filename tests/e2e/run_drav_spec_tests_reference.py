#!/usr/bin/python3
# Reference values of the endogeneity and over-identification tests in
# run_drav_spec_tests_test.cpp, on examples/data/psid1976_lwage.csv: the log wage on education,
# experience and its square, education on experience, its square, the other family income and
# age.
#
# Endogeneity test: the residual of education's least-squares fit is added to the wage equation,
# which is fitted alone by maximum likelihood (its least-squares coefficients with the variance
# RSS/n); the Wald statistic of the residual's coefficient uses the inverse Hessian of the normal
# log likelihood in (beta, sigma), by central differences, and is checked against the closed
# form b^2 / (s2 [X'X]^-1).
# Over-identification test: the two equations with correlated normal errors (a triangular system,
# whose Jacobian is 1) maximised by scipy with and without the other family income in the wage
# equation; the likelihood ratio is twice the difference of the two log likelihoods.
import sys

import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.stats import chi2

d = pd.read_csv(sys.argv[1] if len(sys.argv) > 1 else 'examples/data/psid1976_lwage.csv')
d = d[d.lwage.notna()]
n = len(d)
one = np.ones(n)
y1, y2 = d.lwage.to_numpy(), d.education.to_numpy(float)
X2 = np.column_stack([one, d.experience, d.expersq, d.nwifeinc, d.age])
b2 = np.linalg.lstsq(X2, y2, rcond=None)[0]
v = y2 - X2 @ b2

# Endogeneity test.
X1 = np.column_stack([one, d.education, d.experience, d.expersq, v])
b1 = np.linalg.lstsq(X1, y1, rcond=None)[0]
e = y1 - X1 @ b1
s2 = e @ e / n
closed = b1[-1] ** 2 / (s2 * np.linalg.inv(X1.T @ X1)[-1, -1])


def nll_one(t):
    r = y1 - X1 @ t[:-1]
    return n * np.log(t[-1]) + 0.5 * (r @ r) / t[-1] ** 2


def hessian(f, t, h=1e-5):
    k = len(t)
    H = np.zeros((k, k))
    for a in range(k):
        for b in range(k):
            def at(da, db):
                u = t.copy()
                u[a] += da
                u[b] += db
                return f(u)
            H[a, b] = (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h)
    return H


theta = np.append(b1, np.sqrt(s2))
V = np.linalg.inv(hessian(nll_one, theta))
wald = b1[-1] ** 2 / V[-2, -2]
print(f'endogeneity: resid coefficient {b1[-1]:.10f}, Wald {wald:.8f} (closed form {closed:.8f}),'
      f' p {chi2.sf(wald, 1):.8g}')


# Over-identification test.
def nll_pair(t, Z1):
    k1 = Z1.shape[1]
    c1, c2 = t[:k1], t[k1:k1 + 5]
    s1, s2_, rho = t[k1 + 5], t[k1 + 6], np.tanh(t[k1 + 7])
    if s1 <= 0 or s2_ <= 0:
        return 1e300
    u1, u2 = (y1 - Z1 @ c1) / s1, (y2 - X2 @ c2) / s2_
    q = (u1 * u1 - 2 * rho * u1 * u2 + u2 * u2) / (1 - rho * rho)
    return np.sum(np.log(2 * np.pi * s1 * s2_ * np.sqrt(1 - rho * rho)) + 0.5 * q)


def fit_pair(Z1):
    c1 = np.linalg.lstsq(Z1, y1, rcond=None)[0]
    r1 = y1 - Z1 @ c1
    start = np.concatenate([c1, b2, [np.sqrt(r1 @ r1 / n), np.sqrt(v @ v / n), 0.0]])
    best = minimize(nll_pair, start, args=(Z1,), method='BFGS',
                    options={'gtol': 1e-9, 'maxiter': 20000})
    best = minimize(nll_pair, best.x, args=(Z1,), method='Nelder-Mead',
                    options={'xatol': 1e-10, 'fatol': 1e-12, 'maxiter': 200000, 'maxfev': 200000})
    best = minimize(nll_pair, best.x, args=(Z1,), method='BFGS', options={'gtol': 1e-10})
    return -best.fun, best.x


Z_r = np.column_stack([one, d.education, d.experience, d.expersq])
Z_u = np.column_stack([Z_r, d.nwifeinc])
ll_r, t_r = fit_pair(Z_r)
ll_u, t_u = fit_pair(Z_u)
lr = 2 * (ll_u - ll_r)
print(f'overid: log likelihood restricted {ll_r:.8f} (rho {np.tanh(t_r[-1]):.8f}), '
      f'unrestricted {ll_u:.8f}, LR {lr:.8f}, p {chi2.sf(lr, 1):.8g}')
