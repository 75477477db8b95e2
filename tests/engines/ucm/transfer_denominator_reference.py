#!/usr/bin/env python3
# References for transfer_denominator_test.cpp: UK driver deaths (1969-1984) as a local level
# with the seat-belt law through a transfer function of one numerator and one denominator
# coefficient, x(t) = d x(t-1) + w law(t), either from a start level of 0 or with the start
# x(0) diffuse.
#
# The diffuse likelihood is computed densely as in transfer_design_reference.py: the first
# differences remove the level, dy = dX b + e with Var(e) = S tridiagonal, and with b diffuse
#   -logL = 1/2 [log|S| + log|dX' S^-1 dX| + r' S^-1 r] + const,  r the GLS residual.
# For a given d the columns of X are the law through 1 / (1 - d B) from a zero start
# (scipy.signal.lfilter) and, with a diffuse start, d^t for the start value.
import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.signal import lfilter

d = pd.read_csv('examples/data/ukdriverdeaths.csv')
y = d.deaths.values[:192].astype(float)
law = d.law.values[:192].astype(float)
n = len(y)
t = np.arange(n)


def columns(delta, diffuse_start):
    z = np.r_[0.0, lfilter([1.0], [1.0, -delta], law[1:])]
    return np.c_[z, delta ** t] if diffuse_start else z[:, None]


def parts(p, delta, diffuse_start):
    s_eps, s_eta = p
    X = columns(delta, diffuse_start)
    dy, dX = np.diff(y), np.diff(X, axis=0)
    m = len(dy)
    S = (np.diag(np.full(m, s_eta + 2 * s_eps)) + np.diag(np.full(m - 1, -s_eps), 1) +
         np.diag(np.full(m - 1, -s_eps), -1))
    A = dX.T @ np.linalg.solve(S, dX)
    b = np.linalg.solve(A, dX.T @ np.linalg.solve(S, dy))
    r = dy - dX @ b
    nll = 0.5 * (np.linalg.slogdet(S)[1] + np.linalg.slogdet(A)[1] + r @ np.linalg.solve(S, r))
    return nll, b, np.linalg.inv(A)


def fit(diffuse_start):
    f = lambda q: parts(np.exp(q[:2]), np.tanh(q[2]), diffuse_start)[0]
    res = minimize(f, [np.log(6000.0), np.log(30000.0), 0.3], method='Nelder-Mead',
                   options=dict(xatol=1e-11, fatol=1e-13, maxiter=40000))
    p, delta = np.exp(res.x[:2]), np.tanh(res.x[2])
    nll, b, cov = parts(p, delta, diffuse_start)
    print(f'diffuse start {diffuse_start}: variances {p[0]:.10g} {p[1]:.10g} delta {delta:.10g}')
    print(f'  omega {b[0]:.10g} se {np.sqrt(cov[0, 0]):.10g} nll {nll:.10g}')
    # Standard errors of (s_eps, s_eta, d): the inverse of the central-difference Hessian of
    # minus the log likelihood in these coordinates (steps 1e-3 of the variances, 1e-3 in d).
    x0 = np.r_[p, delta]
    g = lambda x: parts(x[:2], x[2], diffuse_start)[0]
    h = np.r_[p * 1e-3, 1e-3]
    H = np.zeros((3, 3))
    for i in range(3):
        for j in range(3):
            ei, ej = np.eye(3)[i] * h[i], np.eye(3)[j] * h[j]
            H[i, j] = (g(x0 + ei + ej) - g(x0 + ei - ej) - g(x0 - ei + ej) + g(x0 - ei - ej)) / (
                4 * h[i] * h[j])
    print(f'  standard errors {np.sqrt(np.diag(np.linalg.inv(H)))}')
    # The law's effect in the last month of data, and its gain omega / (1 - d) that the
    # effect reaches in the lead, where the law goes on holding.
    z = columns(delta, False)[:, 0]
    print(f'  effect in December 1984 {b[0] * z[-1]:.10g} gain {b[0] / (1 - delta):.10g}')
    # The likelihood at fixed values: the difference between two denominators.
    a = parts(p, 0.2, diffuse_start)[0] - parts(p, 0.6, diffuse_start)[0]
    print(f'  nll(delta 0.2) - nll(delta 0.6) at these variances: {a:.10g}')


fit(False)
fit(True)
