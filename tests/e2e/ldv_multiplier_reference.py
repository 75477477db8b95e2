#!/usr/bin/python3
"""The Lagrange multipliers of a probit of participation on swisslabor (examples/data) with the
restriction age = youngkids and the bound education >= 0, both active at the solution, and
their standard errors, as run_drav_test.cpp checks them through `tidemark run`.

The restricted maximum is found by maximising over the free coordinates (Intercept, income,
a = age = youngkids, oldkids; education = 0). With f = -log L and the active rows A (the bound:
e_education; the restriction: e_age - e_youngkids), the multipliers solve grad f = A' lambda
(least squares over all n coordinates; exact at the solution), and their covariance is
(A H^-1 A')^-1 with H the Hessian of f at the solution (central differences), the covariance
the Lagrange-multiplier statistic lambda' (A H^-1 A') lambda uses. With COVEST=OP the outer
product J of the observations' gradients takes the place of H; with COVEST=QML the covariance is
M^-1 (A H^-1 J H^-1 A') M^-1, M = A H^-1 A'.
Run with /usr/bin/python3 (numpy, scipy).
"""
import csv
import os

import numpy as np
from scipy import optimize, stats

here = os.path.dirname(os.path.abspath(__file__))
rows = list(csv.DictReader(open(os.path.join(here, "../../examples/data/swisslabor.csv"))))
y = np.array([r["participation"] == "yes" for r in rows], dtype=float)
X = np.array([[1, float(r["income"]), float(r["age"]), float(r["education"]),
               float(r["youngkids"]), float(r["oldkids"])] for r in rows])


def f(b):
    q = X @ b
    return -np.sum(np.where(y == 1, stats.norm.logcdf(q), stats.norm.logcdf(-q)))


def grad(b):
    q = X @ b
    m = np.where(y == 1, np.exp(stats.norm.logpdf(q) - stats.norm.logcdf(q)),
                 -np.exp(stats.norm.logpdf(q) - stats.norm.logcdf(-q)))
    return -X.T @ m


def full(t):  # Intercept, income, a, oldkids -> the six coefficients
    return np.array([t[0], t[1], t[2], 0.0, t[2], t[3]])


t = optimize.minimize(lambda t: f(full(t)), np.zeros(4), method="BFGS",
                      options={"gtol": 1e-12}).x
for _ in range(5):  # Newton polish on the free coordinates
    J = np.array([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 0], [0, 0, 1, 0],
                  [0, 0, 0, 1]], dtype=float)
    g = J.T @ grad(full(t))
    h = 1e-6
    Hf = np.array([(J.T @ (grad(full(t + h * e)) - grad(full(t - h * e)))) / (2 * h)
                   for e in np.eye(4)])
    t = t - np.linalg.solve(Hf, g)
b = full(t)
A = np.array([[0, 0, 0, 1, 0, 0], [0, 0, 1, 0, -1, 0]], dtype=float)
lam = np.linalg.lstsq(A.T, grad(b), rcond=None)[0]
h = 1e-5
H = np.array([(grad(b + h * e) - grad(b - h * e)) / (2 * h) for e in np.eye(6)])
H = (H + H.T) / 2
V = np.linalg.inv(A @ np.linalg.inv(H) @ A.T)
q = X @ b
mills = np.where(y == 1, np.exp(stats.norm.logpdf(q) - stats.norm.logcdf(q)),
                 -np.exp(stats.norm.logpdf(q) - stats.norm.logcdf(-q)))
G = X * mills[:, None]
Jop = G.T @ G
Hi = np.linalg.inv(H)
M = A @ Hi @ A.T
Vop = np.linalg.inv(A @ np.linalg.inv(Jop) @ A.T)
Vqml = np.linalg.inv(M) @ (A @ Hi @ Jop @ Hi @ A.T) @ np.linalg.inv(M)
print("logL = %.12f" % -f(b))
print("estimates", " ".join("%.12f" % v for v in b))
print("multipliers", " ".join("%.10f" % v for v in lam))
print("std errors", " ".join("%.10f" % v for v in np.sqrt(np.diag(V))))
print("std errors (op)", " ".join("%.10f" % v for v in np.sqrt(np.diag(Vop))))
print("std errors (qml)", " ".join("%.10f" % v for v in np.sqrt(np.diag(Vqml))))
print("residual of grad f = A' lambda: %.3g" % np.max(np.abs(grad(b) - A.T @ lam)))
