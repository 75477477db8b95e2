#!/usr/bin/env python3
# Reference for ucm_parameter_tables_run_test.cpp: UK driver deaths (1969-1984) as a local level
# with the seat-belt law as an ordinary regressor (MODEL deaths = law).
#
# The diffuse likelihood is computed densely: the first differences remove the level,
#   dy = dx b + e,  Var(e) = S (tridiagonal: s_eta + 2 s_eps on the diagonal, -s_eps beside),
# and with b diffuse the likelihood is, up to a constant,
#   -1/2 [log|S| + log|dx' S^-1 dx| + r' S^-1 r],  r the GLS residual;
# b and its variance (dx' S^-1 dx)^-1 are the GLS estimate at the maximizing variances.
import numpy as np
import pandas as pd
from scipy.optimize import minimize

d = pd.read_csv('examples/data/ukdriverdeaths.csv')
n = 192
y = d.deaths.values[:n].astype(float)
x = d.law.values[:n].astype(float)[:, None]
dy, dx = np.diff(y), np.diff(x, axis=0)
m = len(dy)


def parts(p):
    s_eps, s_eta = p
    S = (np.diag(np.full(m, s_eta + 2 * s_eps)) + np.diag(np.full(m - 1, -s_eps), 1) +
         np.diag(np.full(m - 1, -s_eps), -1))
    A = dx.T @ np.linalg.solve(S, dx)
    b = np.linalg.solve(A, dx.T @ np.linalg.solve(S, dy))
    r = dy - dx @ b
    nll = 0.5 * (np.linalg.slogdet(S)[1] + np.linalg.slogdet(A)[1] + r @ np.linalg.solve(S, r))
    return nll, b, np.linalg.inv(A)


res = minimize(lambda lp: parts(np.exp(lp))[0], np.log([6000.0, 30000.0]), method='Nelder-Mead',
               options=dict(xatol=1e-11, fatol=1e-13, maxiter=20000))
p = np.exp(res.x)
_, b, cov = parts(p)
t = b[0] / np.sqrt(cov[0, 0])
print(f'variances {p[0]:.10g} {p[1]:.10g}')
print(f'law: coefficient {b[0]:.10g} variance {cov[0, 0]:.10g} standard error '
      f'{np.sqrt(cov[0, 0]):.10g} t {t:.10g}')
