#!/usr/bin/python3
# Reference values of ldv_kernel_mv_test.cpp: joint negative log-likelihoods of three-equation
# models on the twelve-observation data set of ldv_kernel_bi_test.cpp, from
# scipy.stats.multivariate_normal (trivariate and bivariate normal probabilities to 1e-10) and
# scipy.stats.norm. Run: /usr/bin/python3 ldv_kernel_mv_reference.py
import numpy as np
from scipy.stats import multivariate_normal, norm

x = np.array([-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6])
z = np.array([0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0])
b1 = np.array([0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0])
b2 = np.array([1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0])
b3 = np.array([1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1])
w = np.array([0.3, 1.1, 0.8, -0.6, 1.9, 2.4, -0.2, 2.7, 0.5, 0.9, 2.2, -1.3])
X = np.column_stack([np.ones(12), x, z])


def cdf(upper, r):
    return multivariate_normal.cdf(upper, mean=np.zeros(len(upper)), cov=r, maxpts=2_000_000,
                                   abseps=1e-11, releps=0)


def probit3(beta, rho):
    """-log L of the trivariate probit of (b1, b2, b3); rho = (r01, r02, r12)."""
    q = np.column_stack([2 * b1 - 1, 2 * b2 - 1, 2 * b3 - 1])
    xb = np.column_stack([X @ beta[0], X @ beta[1], X @ beta[2]])
    total = 0
    for i in range(12):
        r = np.eye(3)
        r[0, 1] = r[1, 0] = rho[0]
        r[0, 2] = r[2, 0] = rho[1]
        r[1, 2] = r[2, 1] = rho[2]
        s = np.diag(q[i])
        total -= np.log(cdf(q[i] * xb[i], s @ r @ s))
    return total


def two_probits_and_regular(beta, sigma, rho):
    """Equations 0, 1 binary (b1, b2), equation 2 regular (w, scale sigma); rho = (r01, r02,
    r12). -log L_i = log sigma - log phi(e) - log P(both binaries | e), e the standardised w."""
    total = 0
    for i in range(12):
        e = (w[i] - X[i] @ beta[2]) / sigma
        c = np.array([rho[1], rho[2]])
        cov = np.array([[1, rho[0]], [rho[0], 1]]) - np.outer(c, c)
        q = np.array([2 * b1[i] - 1, 2 * b2[i] - 1])
        mean = q * (np.array([X[i] @ beta[0], X[i] @ beta[1]]) + c * e)
        s = np.diag(q)
        p = cdf(mean, s @ cov @ s)
        total += np.log(sigma) - norm.logpdf(e) - np.log(p)
    return total


beta = [np.array([0.2, -0.5, 0.3]), np.array([-0.1, 0.4, 0.6]), np.array([0.3, 0.2, -0.7])]
print("probit3", f"{probit3(beta, [0.3, -0.2, 0.4]):.10f}")
# Not positive definite (0.9, 0.9, -0.5): the repaired matrix scales the off-diagonal elements
# by 1/1.8 (diagonal dominance factors sqrt(1/(1 + 0.8))).
print("probit3 repaired", f"{probit3(beta, [0.5, 0.5, -0.5 / 1.8]):.10f}")
print("penalty", f"{1e40 * (2 * 0.4 ** 2 + (0.5 - 0.5 / 1.8) ** 2):.10e}")
beta_r = [np.array([0.2, -0.5, 0.3]), np.array([-0.1, 0.4, 0.6]), np.array([0.4, 0.9, 0.2])]
print("mixed", f"{two_probits_and_regular(beta_r, 0.8, [0.3, -0.35, 0.25]):.10f}")
