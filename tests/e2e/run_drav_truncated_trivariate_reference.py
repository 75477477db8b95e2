#!/usr/bin/python3
# Reference values of the truncated trivariate model in run_drav_trivariate_test.cpp: a scipy
# maximisation of the exact likelihood of examples/programs/truncated_trivariate.tm on
# examples/data/truncated_trivariate.csv (made by examples/data/make_truncated_trivariate.py).
# -log L_i = -log(trivariate normal density of the three responses) + log P(truncation region),
# the region y1 > 0, y2 < 2, y3 > 0 being an orthant of the standardised errors. Its
# probability is an integral over the first component of bivariate normal probabilities
# (Owen's T function; Gauss-Legendre, 96 nodes on [-10, a_1]), checked against
# scipy.stats.multivariate_normal.cdf at the estimates. Standard errors: square roots of the
# diagonal of the inverse Hessian by central differences.
# Run: /usr/bin/python3 run_drav_truncated_trivariate_reference.py [csv]
import sys

import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.special import owens_t
from scipy.stats import multivariate_normal, norm

np.seterr(divide='ignore', invalid='ignore')
d = pd.read_csv(sys.argv[1] if len(sys.argv) > 1 else 'examples/data/truncated_trivariate.csv')
n = len(d)
one = np.ones(n)
X = [np.column_stack([one, d.x1]), np.column_stack([one, d.x2]),
     np.column_stack([one, d.x1, d.x3])]
Y = np.column_stack([d.y1, d.y2, d.y3])
# Orthant signs: y1 above 0, y2 below 2, y3 above 0 become U_k * q_k < c_k.
limit = np.array([0.0, 2.0, 0.0])
q = np.array([-1.0, 1.0, -1.0])
sizes = [x.shape[1] for x in X]


def phi2(a, b, r):
    """Bivariate standard normal distribution function by Owen's T function (vectorised)."""
    a, b, r = np.broadcast_arrays(np.asarray(a, float), np.asarray(b, float), np.asarray(r, float))
    s = np.sqrt(1 - r * r)
    ta = owens_t(a, np.where(a != 0, (b - r * a) / (a * s), np.sign(b - r * a) * 1e300))
    tb = owens_t(b, np.where(b != 0, (a - r * b) / (b * s), np.sign(a - r * b) * 1e300))
    half = np.where((a * b < 0) | ((a * b == 0) & (a + b < 0)), 0.5, 0.0)
    return 0.5 * norm.cdf(a) + 0.5 * norm.cdf(b) - ta - tb - half


nodes, weights = np.polynomial.legendre.leggauss(96)
nodes, weights = (nodes + 1) / 2, weights / 2


def phi3(a, r12, r13, r23):
    """P(U < a) for standard trivariate normal rows a (n x 3) with the given correlations."""
    s2, s3 = np.sqrt(1 - r12 ** 2), np.sqrt(1 - r13 ** 2)
    r231 = (r23 - r12 * r13) / (s2 * s3)
    low = -10.0
    width = np.maximum(a[:, 0] - low, 0.0)
    t = low + np.outer(width, nodes)
    inner = phi2((a[:, [1]] - r12 * t) / s2, (a[:, [2]] - r13 * t) / s3, r231)
    return width * ((norm.pdf(t) * inner) @ weights)


def unpack(theta):
    out, at = [], 0
    for k in sizes:
        out.append(theta[at:at + k])
        at += k
    sigma = theta[at:at + 3]
    return out, sigma, theta[at + 3:at + 6]


def matrix(rho):
    return np.array([[1, rho[0], rho[1]], [rho[0], 1, rho[2]], [rho[1], rho[2], 1]])


def pieces(theta):
    beta, sigma, rho = unpack(theta)
    xb = np.column_stack([x @ b for x, b in zip(X, beta)])
    e = (Y - xb) / sigma
    c = q * (limit - xb) / sigma
    return e, c, sigma, rho


def negloglik(theta):
    e, c, sigma, rho = pieces(theta)
    if np.any(sigma <= 0) or np.any(np.abs(rho) >= 0.999):
        return np.inf
    r = matrix(rho)
    if np.any(np.linalg.eigvalsh(r) <= 1e-8):
        return np.inf
    density = multivariate_normal.logpdf(e, mean=np.zeros(3), cov=r) - np.sum(np.log(sigma))
    p = phi3(c, q[0] * q[1] * rho[0], q[0] * q[2] * rho[1], q[1] * q[2] * rho[2])
    return -np.sum(density) + np.sum(np.log(p)) if np.all(p > 0) else np.inf


def ols(x, y):
    b = np.linalg.lstsq(x, y, rcond=None)[0]
    return b, np.std(y - x @ b)


fits = [ols(x, Y[:, k]) for k, x in enumerate(X)]
start = np.concatenate([f[0] for f in fits] + [[f[1] for f in fits], [0.0, 0.0, 0.0]])
fit = minimize(negloglik, start, method='BFGS', options={'gtol': 1e-7, 'maxiter': 2000})
theta = fit.x
h = 1e-4
m = len(theta)


def hessian_at(theta):
    out = np.zeros((m, m))
    for i in range(m):
        for j in range(i, m):
            def f(di, dj):
                t = theta.copy()
                t[i] += di
                t[j] += dj
                return negloglik(t)
            out[i, j] = out[j, i] = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h)
    return out


def gradient_at(theta):
    return np.array([(negloglik(theta + h * e) - negloglik(theta - h * e)) / (2 * h)
                     for e in np.eye(m)])


for _ in range(2):
    theta = theta - np.linalg.solve(hessian_at(theta), gradient_at(theta))
e, c, sigma, rho = pieces(theta)
s = np.diag(q)
for i in range(20):
    ref = multivariate_normal.cdf(c[i], mean=np.zeros(3), cov=s @ matrix(rho) @ s, abseps=1e-10,
                                  releps=0, maxpts=10**7)
    mine = phi3(c[[i]], q[0] * q[1] * rho[0], q[0] * q[2] * rho[1], q[1] * q[2] * rho[2])[0]
    assert abs(ref - mine) < 1e-7, (i, ref, mine)
se = np.sqrt(np.diag(np.linalg.inv(hessian_at(theta))))
print(f"log likelihood {-negloglik(theta):.6f}  "
      f"largest |gradient| {np.max(np.abs(gradient_at(theta))):.2e}")
names = (['y1.Intercept', 'y1.x1', 'y2.Intercept', 'y2.x2', 'y3.Intercept', 'y3.x1', 'y3.x3',
          '_Sigma.y1', '_Sigma.y2', '_Sigma.y3', '_Rho.y1.y2', '_Rho.y1.y3', '_Rho.y2.y3'])
for name, value, se_k in zip(names, theta, se):
    print(f"{name:16s} {value: .6f}  {se_k:.6f}")
