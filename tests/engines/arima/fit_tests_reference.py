#!/usr/bin/python3
"""Reference values for tests/engines/arima/fit_tests_test.cpp: the t tests of an AR(2) with a
mean fitted by conditional least squares to the Nile series (examples/data/nile.csv, N = 100).

The conditional residuals start from a zero pre-sample: with w_t = y_t - mu,
e_1 = w_1, e_2 = w_2 - phi_1 w_1, e_t = w_t - phi_1 w_(t-1) - phi_2 w_(t-2). scipy's least_squares
minimises their sum of squares S; sigma^2 = S / (N - k) with k = 3; the covariance of the
estimates is sigma^2 (J'J)^-1 with the exact Jacobian; t = estimate / standard error and the
p-value is the two-sided Student t tail 2 t.sf(|t|, N - k).

Also a small table of two-sided t tails, 2 t.sf(t, df), for checking the test's own t tail.

Run: /usr/bin/python3 tests/engines/arima/fit_tests_reference.py
"""
import csv
import os

import numpy as np
from scipy import stats
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "..", "examples", "data", "nile.csv")) as f:
    Y = np.array([float(row[1]) for row in list(csv.reader(f))[1:]])


def residuals(beta):
    mu, phi1, phi2 = beta
    w = Y - mu
    e = w.copy()
    e[1:] -= phi1 * w[:-1]
    e[2:] -= phi2 * w[:-2]
    return e


def jacobian(beta):
    mu, phi1, phi2 = beta
    n = len(Y)
    w = Y - mu
    J = np.zeros((n, 3))
    J[:, 0] = -1.0
    J[1:, 0] += phi1
    J[2:, 0] += phi2
    J[1:, 1] = -w[:-1]
    J[2:, 2] = -w[:-2]
    return J


fit = least_squares(residuals, [Y.mean(), 0.3, 0.1], jac=jacobian, xtol=1e-15, ftol=1e-15,
                    gtol=1e-15)
N, k = len(Y), 3
S = float(np.sum(fit.fun**2))
sigma2 = S / (N - k)
J = jacobian(fit.x)
se = np.sqrt(np.diag(sigma2 * np.linalg.inv(J.T @ J)))
t = fit.x / se
p = 2 * stats.t.sf(np.abs(t), N - k)
print(f"S = {S!r}, sigma^2 = {sigma2!r}")
for name, values in [("estimate", fit.x), ("std error", se), ("t", t), ("p", p)]:
    print(f"{name:9s}: " + ", ".join(repr(float(v)) for v in values))

print("two-sided t tails 2 t.sf(t, df):")
for tv, df in [(0.5, 1), (2.0, 2), (1.3, 3), (1.8985, 97), (1.8985, 96), (1.8985, 98),
               (4.118, 97), (26.13, 97), (0.05, 40)]:
    print(f"  {{{tv}, {df}, {2 * stats.t.sf(tv, df)!r}}},")
