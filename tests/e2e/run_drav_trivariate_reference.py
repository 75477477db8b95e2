#!/usr/bin/python3
# Reference values of the trivariate probit in run_drav_test.cpp: a scipy maximisation of the
# trivariate probit of participation, college and hcollege on examples/data/psid1976.csv (the
# model of examples/programs/psid1976_trivariate.tm). The trivariate normal probabilities are
# integrals over the first component of bivariate normal probabilities (Gauss-Legendre, 96
# nodes on [-10, a_1]); the script checks them against scipy.stats.multivariate_normal.cdf at
# the estimates. Standard errors: square roots of the diagonal of the inverse Hessian by central
# differences. Run: /usr/bin/python3 run_drav_trivariate_reference.py
#
# With --fixed it instead evaluates the log likelihood at the rounded estimates of the test's
# table (the INIT values of its fixed-estimate case) by scipy.stats.multivariate_normal.cdf, one
# call per observation (absolute error 1e-7), and by the quadrature, and gives the bias and standard deviation of our
# simulated sum there: our sampler (sequential conditioning in equation order on 100 antithetic
# pairs of draws) has per observation the variance v_i / (100 p_i^2) and the bias
# -v_i / (200 p_i^2) in log p_i, v_i the variance of one pair value, estimated here on 100 pairs
# of numpy's draws. Run: /usr/bin/python3 run_drav_trivariate_reference.py --fixed
import sys

import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.special import owens_t
from scipy.stats import multivariate_normal, norm

np.seterr(divide='ignore', invalid='ignore')
paths = [a for a in sys.argv[1:] if not a.startswith('--')]
d = pd.read_csv(paths[0] if paths else 'examples/data/psid1976.csv')
n = len(d)
X1 = np.column_stack([np.ones(n), d.age, d.education, d.youngkids, d.oldkids])
X2 = np.column_stack([np.ones(n), d.age, d.meducation, d.feducation])
# CLASS city: the last level ("yes") is the reference.
X3 = np.column_stack([np.ones(n), d.hage, d.meducation, d.feducation,
                      (d.city == 'no').astype(float)])
Q = np.column_stack([np.where(d[v] == 'yes', 1.0, -1.0)
                     for v in ('participation', 'college', 'hcollege')])
k1, k2, k3 = X1.shape[1], X2.shape[1], X3.shape[1]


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
    """P(X < a) for standard trivariate normal rows a (n x 3) with the given correlations."""
    s2, s3 = np.sqrt(1 - r12 ** 2), np.sqrt(1 - r13 ** 2)
    r231 = (r23 - r12 * r13) / (s2 * s3)
    # phi(t) is below 1e-22 under -10: the integral runs over [-10, a_1] (empty above it).
    low = -10.0
    width = np.maximum(a[:, 0] - low, 0.0)
    t = low + np.outer(width, nodes)  # n x nodes
    inner = phi2((a[:, [1]] - r12[:, None] * t) / s2[:, None],
                  (a[:, [2]] - r13[:, None] * t) / s3[:, None], r231[:, None])
    return width * ((norm.pdf(t) * inner) @ weights)


def unpack(theta):
    b1, b2, b3 = theta[:k1], theta[k1:k1 + k2], theta[k1 + k2:k1 + k2 + k3]
    return b1, b2, b3, theta[-3:]


def signed(theta):
    b1, b2, b3, rho = unpack(theta)
    a = Q * np.column_stack([X1 @ b1, X2 @ b2, X3 @ b3])
    return a, Q[:, 0] * Q[:, 1] * rho[0], Q[:, 0] * Q[:, 2] * rho[1], Q[:, 1] * Q[:, 2] * rho[2]


def negloglik(theta):
    if np.any(np.abs(theta[-3:]) >= 0.999):
        return np.inf
    p = phi3(*signed(theta))
    return -np.sum(np.log(p)) if np.all(p > 0) else np.inf


def probit(X, q):
    f = lambda b: -np.sum(norm.logcdf(q * (X @ b)))
    return minimize(f, np.zeros(X.shape[1]), method='BFGS').x


def evaluate_fixed():
    """Log likelihood at the test's rounded estimates: scipy, quadrature, our sampler's error."""
    theta = np.array([0.834552, -0.038723, 0.104478, -0.884089, -0.055118,
                      -2.725144, 0.005069, 0.105445, 0.098765,
                      -0.561186, -0.018338, 0.041480, 0.093804, -0.363922,
                      0.095909, -0.027296, 0.706457])
    a, r12, r13, r23 = signed(theta)
    cov = np.zeros((n, 3, 3))
    cov[:, 0, 0] = cov[:, 1, 1] = cov[:, 2, 2] = 1
    cov[:, 0, 1] = cov[:, 1, 0] = r12
    cov[:, 0, 2] = cov[:, 2, 0] = r13
    cov[:, 1, 2] = cov[:, 2, 1] = r23
    scipy_ll = sum(np.log(multivariate_normal.cdf(a[i], mean=np.zeros(3), cov=cov[i],
                                                  abseps=1e-7, releps=0, maxpts=10**6))
                   for i in range(n))
    p = phi3(a, r12, r13, r23)
    L = np.linalg.cholesky(cov)
    u = np.random.default_rng(5).random((n, 100, 2))

    def product(u):
        p1 = norm.cdf(a[:, 0] / L[:, 0, 0])[:, None]
        w1 = norm.ppf(u[..., 0] * p1)
        p2 = norm.cdf((a[:, [1]] - L[:, 1, [0]] * w1) / L[:, 1, [1]])
        w2 = norm.ppf(u[..., 1] * p2)
        p3 = norm.cdf((a[:, [2]] - L[:, 2, [0]] * w1 - L[:, 2, [1]] * w2) / L[:, 2, [2]])
        return p1 * p2 * p3

    pair = 0.5 * (product(u) + product(1 - u))
    relative = pair.var(axis=1, ddof=1) / (100 * p ** 2)
    print(f"scipy {scipy_ll:.6f}  quadrature {np.log(p).sum():.6f}  "
          f"our bias {-0.5 * relative.sum():.4f}  our standard deviation {np.sqrt(relative.sum()):.4f}")


if '--fixed' in sys.argv:
    evaluate_fixed()
    sys.exit()

start = np.concatenate([probit(X1, Q[:, 0]), probit(X2, Q[:, 1]), probit(X3, Q[:, 2]),
                        [0.0, 0.0, 0.0]])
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


# BFGS stops on its line search's precision: two Newton steps finish the maximisation.
for _ in range(2):
    theta = theta - np.linalg.solve(hessian_at(theta), gradient_at(theta))
# Check the quadrature against scipy at the estimates on the first twenty observations.
a, r12, r13, r23 = signed(theta)
for i in range(20):
    r = np.array([[1, r12[i], r13[i]], [r12[i], 1, r23[i]], [r13[i], r23[i], 1]])
    ref = multivariate_normal.cdf(a[i], mean=np.zeros(3), cov=r, abseps=1e-10, releps=0,
                                  maxpts=10**7)
    mine = phi3(a[[i]], r12[[i]], r13[[i]], r23[[i]])[0]
    assert abs(ref - mine) < 1e-7, (i, ref, mine)
hessian = hessian_at(theta)
se = np.sqrt(np.diag(np.linalg.inv(hessian)))
print(f"log likelihood {-negloglik(theta):.6f}  "
      f"largest |gradient| {np.max(np.abs(gradient_at(theta))):.2e}")
names = (['participation.' + v for v in ('Intercept', 'age', 'education', 'youngkids', 'oldkids')]
         + ['college.' + v for v in ('Intercept', 'age', 'meducation', 'feducation')]
         + ['hcollege.' + v for v in ('Intercept', 'hage', 'meducation', 'feducation', 'cityno')]
         + ['_Rho.participation.college', '_Rho.participation.hcollege', '_Rho.college.hcollege'])
for name, value, s in zip(names, theta, se):
    print(f"{name:30s} {value: .6f}  {s:.6f}")
