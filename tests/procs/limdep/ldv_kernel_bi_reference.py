#!/usr/bin/python3
# Reference values of ldv_kernel_bi_test.cpp: the joint negative log-likelihoods of the response
# pairs of the twelve-observation data set, from scipy's normal and bivariate normal functions
# (scipy.stats.multivariate_normal), and a scipy maximisation of the bivariate probit.
import numpy as np
from scipy.optimize import minimize
from scipy.stats import multivariate_normal, norm

x = np.array([-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6])
z = np.array([0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0])
b1 = np.array([0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0])
b2 = np.array([1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0])
k = np.array([0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0])
y = np.array([-0.4, 0.0, 0.9, 0.0, 1.7, 2.2, 0.0, 3.1, 0.3, 0.0, 2.9, 0.0])
w = np.array([0.3, 1.1, 0.8, -0.6, 1.9, 2.4, -0.2, 2.7, 0.5, 0.9, 2.2, -1.3])
X = np.column_stack([np.ones(12), x, z])


def phi2(a, b, r):
    """Bivariate standard normal distribution function, tight tolerances."""
    return multivariate_normal.cdf([a, b], mean=[0, 0], cov=[[1, r], [r, 1]],
                                   abseps=1e-13, releps=1e-13)


def biprobit(t):
    b_1, b_2, r = t[0:3], t[3:6], t[6]
    q1, q2 = 2 * b1 - 1, 2 * b2 - 1
    a, b = q1 * (X @ b_1), q2 * (X @ b_2)
    return -sum(np.log(phi2(a[i], b[i], q1[i] * q2[i] * r)) for i in range(12))


fit = minimize(biprobit, np.zeros(7), method='BFGS', options={'gtol': 1e-9})
print('bivariate probit estimates', repr(fit.x), '-logL %.9f' % fit.fun)


def regular_binary(t):
    b_1, s, b_2, r = t[0:3], t[3], t[4:7], t[7]
    e = (w - X @ b_1) / s
    total = 0
    for i in range(12):
        # the density of w and the probit of b2 given it
        m = (X[i] @ b_2 + r * e[i]) / np.sqrt(1 - r * r)
        total -= norm.logpdf(w[i], X[i] @ b_1, s) + (norm.logcdf(m) if b2[i] else norm.logcdf(-m))
    return total


print('regular + binary %.12f' % regular_binary([0.4, 0.9, 0.2, 0.8, -0.1, 0.4, 0.6, 0.35]))


def two_regular(t):
    b_1, s1, b_2, s2, r = t[0:3], t[3], t[4:6], t[6], t[7]
    cov = [[s1 * s1, r * s1 * s2], [r * s1 * s2, s2 * s2]]
    return -sum(multivariate_normal.logpdf([w[i], y[i]], [X[i] @ b_1, X[i, :2] @ b_2], cov)
                for i in range(12))


print('two regular %.12f' % two_regular([0.4, 0.9, 0.2, 0.8, 0.7, 1.1, 1.3, -0.45]))


def tobit_ordinal(t):
    b_1, s, b_2, mu, r = t[0:3], t[3], t[4:7], t[7], t[8]
    cuts = [-np.inf, 0.0, mu, np.inf]
    total = 0
    for i in range(12):
        xb1, xb2 = X[i] @ b_1, X[i] @ b_2
        lo, hi = cuts[k[i]] - xb2, cuts[k[i] + 1] - xb2
        if y[i] > 0:
            e = (y[i] - xb1) / s
            c = np.sqrt(1 - r * r)
            p = norm.cdf((hi - r * e) / c) - norm.cdf((lo - r * e) / c)
            total -= norm.logpdf(y[i], xb1, s) + np.log(p)
        else:
            c = -xb1 / s  # y* <= 0
            up = phi2(c, hi, r) if np.isfinite(hi) else norm.cdf(c)
            down = phi2(c, lo, r) if np.isfinite(lo) else 0.0
            total -= np.log(up - down)
    return total


print('tobit + ordinal %.12f' % tobit_ordinal([0.3, 1.2, 0.4, 1.5, 0.1, 0.7, 0.2, 1.1, -0.3]))


def two_truncated(t):
    b_1, s1, b_2, s2, r = t[0:3], t[3], t[4:6], t[6], t[7]
    cov = [[s1 * s1, r * s1 * s2], [r * s1 * s2, s2 * s2]]
    total = 0
    for i in range(12):
        m = [X[i] @ b_1, X[i, :2] @ b_2]
        density = multivariate_normal.logpdf([w[i] + 1.0, y[i] + 0.5], m, cov)
        region = phi2((m[0] + 1.0) / s1, m[1] / s2, r)  # P(y1* > -1, y2* > 0)
        total -= density - np.log(region)
    return total


print('two truncated %.12f' % two_truncated([0.6, 0.8, 0.1, 1.2, 0.5, 0.9, 1.1, 0.3]))
