#!/usr/bin/python3
# Reference values of the truncation tests in ldv_kernel_mv_test.cpp: negative log-likelihoods
# of three- and four-equation models with one, two, three and four truncated equations on the
# twelve observations of that file. The joint term is the density of the values (the truncated
# equations are observed values) times the conditional probability of a binary response; the
# truncation probabilities come from scipy.stats.multivariate_normal.cdf (lower and upper
# limits, to 1e-10) and scipy.stats.norm; the densities are written out by hand.
# Run: /usr/bin/python3 ldv_kernel_mv_truncation_reference.py
import numpy as np
from scipy.stats import multivariate_normal, norm

x = np.array([-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6])
z = np.array([0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0])
b1 = np.array([0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0])
b3 = np.array([1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1])
w = np.array([0.3, 1.1, 0.8, -0.6, 1.9, 2.4, -0.2, 2.7, 0.5, 0.9, 2.2, -1.3])
v = np.array([1.2, -0.4, 0.9, 0.1, -1.1, 1.6, -0.8, 0.5, 0.3, -0.2, 1.4, -0.9])
u = np.array([-0.3, 0.8, 1.5, -0.6, 0.2, 2.1, -1.0, 1.1, 0.6, 0.0, 1.8, -0.7])
t = np.array([0.4, -0.9, 0.2, 1.3, -0.5, 0.7, 1.0, -1.2, 0.8, 0.1, -0.3, 0.6])
X = np.column_stack([np.ones(12), x, z])
INF = np.inf


def corr(n, rho):
    """Correlation matrix from the pairs (0,1), (0,2), ..., (n-2,n-1) in that order."""
    r = np.eye(n)
    k = 0
    for a in range(n):
        for b in range(a + 1, n):
            r[a, b] = r[b, a] = rho[k]
            k += 1
    assert np.all(np.linalg.eigvalsh(r) > 0)
    return r


def region(lower, upper, r):
    """P(lower < U < upper) for U standard normal with correlations r."""
    lower, upper = np.asarray(lower, float), np.asarray(upper, float)
    if len(lower) == 1:
        return norm.cdf(upper[0]) - norm.cdf(lower[0])
    return multivariate_normal.cdf(upper, mean=np.zeros(len(upper)), cov=r, lower_limit=lower,
                                   maxpts=5_000_000, abseps=1e-10, releps=0)


def log_density(e, sigma, r):
    """log of the joint density of the values y = xb + sigma e."""
    return (multivariate_normal.logpdf(e, mean=np.zeros(len(e)), cov=r) -
            np.sum(np.log(sigma)))


def values_and_binary(e, sigma, r, q, xb):
    """log density of the values e (first positions) + log P(binary | e) (last position)."""
    m = len(e)
    c = r[m, :m]
    s = np.linalg.solve(r[:m, :m], c)
    mean = xb + s @ e
    var = 1 - c @ s
    return log_density(e, sigma, r[:m, :m]) + norm.logcdf(q * mean / np.sqrt(var))


def case_a(beta, sigma, rho):
    """Equation 0 truncated below at -1.5 (w), 1 regular (v), 2 binary (b3)."""
    r = corr(3, rho)
    total = 0
    for i in range(12):
        e = np.array([(w[i] - X[i] @ beta[0]) / sigma[0], (v[i] - X[i] @ beta[1]) / sigma[1]])
        total -= values_and_binary(e, sigma, r, 2 * b3[i] - 1, X[i] @ beta[2])
        total += np.log(region([(-1.5 - X[i] @ beta[0]) / sigma[0]], [INF], None))
    return total


def case_b(beta, sigma, rho):
    """Equation 0 binary (b1), 1 truncated to (-1.5, 3) (w), 2 truncated above at 2 (v)."""
    r = corr(3, rho)
    p = [1, 2, 0]  # positions: the truncated equations first
    rp = r[np.ix_(p, p)]
    total = 0
    for i in range(12):
        e = np.array([(w[i] - X[i] @ beta[1]) / sigma[0], (v[i] - X[i] @ beta[2]) / sigma[1]])
        total -= values_and_binary(e, sigma, rp, 2 * b1[i] - 1, X[i] @ beta[0])
        lo = [(-1.5 - X[i] @ beta[1]) / sigma[0], -INF]
        hi = [(3.0 - X[i] @ beta[1]) / sigma[0], (2.0 - X[i] @ beta[2]) / sigma[1]]
        total += np.log(region(lo, hi, rp[:2, :2]))
    return total


def truncated_only(beta, sigma, rho, y, lower, upper, limited):
    """Every equation truncated: -log L = -log density + log P(region of the equations limited
    at the observation); lower/upper/limited are per observation and equation."""
    n = len(beta)
    r = corr(n, rho)
    total = 0
    for i in range(12):
        xb = np.array([X[i] @ b for b in beta])
        e = (y[i] - xb) / sigma
        total -= log_density(e, sigma, r)
        k = np.flatnonzero(limited[i])
        if len(k) > 0:
            total += np.log(region((lower[i, k] - xb[k]) / sigma[k],
                                   (upper[i, k] - xb[k]) / sigma[k], r[np.ix_(k, k)]))
    return total


beta3 = [np.array([0.2, 0.5, -0.3]), np.array([0.1, -0.4, 0.6]), np.array([0.4, 0.3, 0.2])]
rho3 = [0.3, -0.2, 0.4]
print("one truncated",
      f"{case_a([beta3[0], beta3[1], np.array([0.3, 0.2, -0.7])], np.array([1.1, 0.9]), rho3):.10f}")
print("two truncated",
      f"{case_b([np.array([0.2, -0.5, 0.3]), beta3[0], beta3[1]], np.array([1.1, 0.9]), rho3):.10f}")
# Three truncated: below at -1.5, above at 2, between -1.2 and 2.5.
y3 = np.column_stack([w, v, u])
lower3 = np.tile([-1.5, -INF, -1.2], (12, 1))
upper3 = np.tile([INF, 2.0, 2.5], (12, 1))
three = truncated_only(beta3, np.array([1.1, 0.9, 0.8]), rho3, y3, lower3, upper3,
                       np.ones((12, 3), bool))
print("three truncated", f"{three:.10f}")
# Four truncated with limit variables; on some observations an equation has no limits.
beta4 = beta3 + [np.array([-0.1, 0.2, 0.3])]
rho4 = [0.3, -0.2, 0.1, 0.4, -0.1, 0.25]
y4 = np.column_stack([w, v, u, t])
lower4 = np.column_stack([-1.5 + 0.1 * (np.arange(12) % 3), np.full(12, -INF), np.full(12, -1.2),
                          np.full(12, -2.0)])
upper4 = np.column_stack([np.full(12, INF), np.full(12, 2.0), np.full(12, 2.5), np.full(12, INF)])
limited4 = np.ones((12, 4), bool)
for i, k in [(9, 0), (11, 0), (4, 1), (9, 1), (11, 1), (2, 2), (4, 2), (9, 2), (7, 3), (11, 3)]:
    limited4[i, k] = False
four = truncated_only(beta4, np.array([1.1, 0.9, 0.8, 1.2]), rho4, y4, lower4, upper4, limited4)
print("four truncated", f"{four:.10f}")
# Three truncated equations with limit variables, the third without limits on observations 3
# and 6, and correlations (0.9, 0.9, -0.5) that are not positive definite: the likelihood at the
# repaired matrix, whose off-diagonal elements are scaled by 1/1.8 (ldv_kernel_mv_reference.py).
limited3 = np.ones((12, 3), bool)
limited3[[3, 6], 2] = False
repaired = truncated_only(beta3, np.array([1.1, 0.9, 0.8]), [0.5, 0.5, -0.5 / 1.8], y3, lower3,
                          upper3, limited3)
print("three truncated, repaired", f"{repaired:.10f}")
