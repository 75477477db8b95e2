"""The standard errors of the Nile local level's variances at R's estimates
(StructTS(Nile, "level")$coef: level 1469.14661924, irregular 15098.57715360): the inverse of the
numerical second derivatives of minus the diffuse log likelihood, a Kalman filter started from
the first observation, central differences of central-difference gradients (relative step 1e-3).
Also the point where a search that stops on the absolute gradient ends, and the objective's
concavity there. Run: python3 tests/e2e/run_ssm_activeset_reference.py (numpy)."""
import csv
import math
import os

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rows = list(csv.DictReader(open(os.path.join(here, "../../examples/data/nile.csv"))))
y = np.array([float(r["flow"]) for r in rows])


def nll(p):
    level, irregular = p
    a, P = y[0], irregular + level
    s = 0.0
    for t in range(1, len(y)):
        F = P + irregular
        v = y[t] - a
        K = P / F
        s += 0.5 * (math.log(F) + v * v / F)
        a += K * v
        P = P * (1 - K) + level
    return s


def grad(p, h=1e-3):
    g = np.zeros(2)
    for i in range(2):
        e = np.zeros(2)
        e[i] = h * max(1, abs(p[i]))
        g[i] = (nll(p + e) - nll(p - e)) / (2 * e[i])
    return g


def hessian(p):
    H = np.zeros((2, 2))
    for i in range(2):
        e = np.zeros(2)
        e[i] = 1e-3 * abs(p[i])
        H[:, i] = (grad(p + e) - grad(p - e)) / (2 * e[i])
    return (H + H.T) / 2


x = np.array([1469.14661924, 15098.57715360])
print("objective", nll(x), "gradient", grad(x))
print("standard errors", np.sqrt(np.diag(np.linalg.inv(hessian(x)))))  # 1280.344 3145.537
stop = np.array([159567.8351, 261978.03])
print("at the early stop: objective", nll(stop), "gradient", grad(stop))  # 657.306, ~1.1e-4
print("eigenvalues there", np.linalg.eigvalsh(hessian(stop)))  # both negative
