#!/usr/bin/python3
# Reference values of run_drav_start_correlation_test.cpp: the maximum likelihood estimates of
# three jointly normal equations (y1 = x1, y2 = x2, y3 = x1 x3, each with an intercept; no
# truncation) on examples/data/truncated_trivariate.csv. The maximum is that of a seemingly
# unrelated regression, reached by iterated feasible generalised least squares (beta by GLS
# given Sigma, Sigma = E'E / n given beta, to a change below 1e-13); the script checks that the
# central-difference gradient of the exact log likelihood (scipy's multivariate normal density)
# in the procedure's parameters (coefficients, standard deviations, correlations) vanishes
# there, and prints the log likelihood and the estimates.
# Run: /usr/bin/python3 tests/e2e/run_drav_start_correlation_reference.py [csv]
import sys

import numpy as np
import pandas as pd
from scipy.stats import multivariate_normal

d = pd.read_csv(sys.argv[1] if len(sys.argv) > 1 else 'examples/data/truncated_trivariate.csv')
n = len(d)
one = np.ones(n)
X = [np.column_stack([one, d.x1]), np.column_stack([one, d.x2]),
     np.column_stack([one, d.x1, d.x3])]
Y = np.column_stack([d.y1, d.y2, d.y3])
sizes = [x.shape[1] for x in X]

sigma = np.eye(3)
beta = [np.linalg.lstsq(x, Y[:, k], rcond=None)[0] for k, x in enumerate(X)]
for _ in range(10000):
    e = np.column_stack([Y[:, k] - X[k] @ beta[k] for k in range(3)])
    new_sigma = e.T @ e / n
    w = np.linalg.inv(new_sigma)
    a = np.block([[w[i, j] * X[i].T @ X[j] for j in range(3)] for i in range(3)])
    b = np.concatenate([sum(w[i, j] * X[i].T @ Y[:, j] for j in range(3)) for i in range(3)])
    flat = np.linalg.solve(a, b)
    beta = np.split(flat, np.cumsum(sizes)[:-1])
    if np.max(np.abs(new_sigma - sigma)) < 1e-13:
        break
    sigma = new_sigma
e = np.column_stack([Y[:, k] - X[k] @ beta[k] for k in range(3)])
sigma = e.T @ e / n
sd = np.sqrt(np.diag(sigma))
rho = sigma / np.outer(sd, sd)
theta = np.concatenate(beta + [sd, [rho[1, 0], rho[2, 0], rho[2, 1]]])


def loglik(t):
    b = np.split(t[:sum(sizes)], np.cumsum(sizes)[:-1])
    s = t[sum(sizes):sum(sizes) + 3]
    r12, r13, r23 = t[sum(sizes) + 3:]
    r = np.array([[1, r12, r13], [r12, 1, r23], [r13, r23, 1]])
    res = np.column_stack([Y[:, k] - X[k] @ b[k] for k in range(3)])
    return multivariate_normal.logpdf(res, mean=np.zeros(3), cov=r * np.outer(s, s)).sum()


h = 1e-6
gradient = [(loglik(theta + h * u) - loglik(theta - h * u)) / (2 * h) for u in np.eye(len(theta))]
print(f"log likelihood {loglik(theta):.6f}  largest |gradient| {np.max(np.abs(gradient)):.1e}")
names = ['y1.Intercept', 'y1.x1', 'y2.Intercept', 'y2.x2', 'y3.Intercept', 'y3.x1', 'y3.x3',
         '_Sigma.y1', '_Sigma.y2', '_Sigma.y3', '_Rho.y1.y2', '_Rho.y1.y3', '_Rho.y2.y3']
for name, value in zip(names, theta):
    print(f"{name:14s} {value: .8f}")
