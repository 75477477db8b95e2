#!/usr/bin/python3
# Reference values of TruncationProbabilitiesNearASingularCorrelationMatchScipy in
# run_drav_trivariate_test.cpp: the exact log likelihood of the truncated trivariate model of
# examples/programs/truncated_trivariate.tm at the point (_Rho.y1.y2 = 0.997) where a fit from
# the start correlations 0.495, 0.495, -0.495 used to end with log L +2950.5. The truncation
# probability of each observation (y1 > 0, y2 < 2, y3 > 0) by scipy.stats.multivariate_normal.cdf.
# It also shows the fault and its repair with an independent sequential sampler (100 antithetic
# pairs of numpy's pseudo-random draws per observation, as the procedure's): conditioning in
# equation order, the mean log ratio of simulated to exact probability is about -80 (the worst
# observations e^-270); conditioning on y2 first, about 0; and the spread of the simulated sum
# over eight seeds with y2 first.
# Run: /usr/bin/python3 run_drav_truncated_trivariate_false_point.py
import numpy as np
import pandas as pd
from scipy.stats import multivariate_normal, norm

d = pd.read_csv('examples/data/truncated_trivariate.csv')
n = len(d)
b1, s1 = [29.464311829, 0.4882005212], 7.5785002995
b2, s2 = [48.780827976, -0.638975943], 12.91041714
b3, s3 = [-0.955317412, 0.4744018016, 0.2848140133], 0.802956474
r12, r13, r23 = 0.9972213464, -0.606936769, -0.590056739
xb = np.column_stack([b1[0] + b1[1] * d.x1, b2[0] + b2[1] * d.x2,
                      b3[0] + b3[1] * d.x1 + b3[2] * d.x3])
s = np.array([s1, s2, s3])
R = np.array([[1, r12, r13], [r12, 1, r23], [r13, r23, 1]])
e = (np.column_stack([d.y1, d.y2, d.y3]) - xb) / s
density = multivariate_normal.logpdf(e, cov=R) - np.log(s).sum()
# The region as an orthant u < c of u = (-z1, z2, -z3).
c = np.column_stack([xb[:, 0] / s[0], (2 - xb[:, 1]) / s[1], xb[:, 2] / s[2]])
Q = np.diag([-1.0, 1.0, -1.0])
P = np.array([multivariate_normal.cdf(c[i], cov=Q @ R @ Q, abseps=1e-13, releps=1e-6,
                                      maxpts=2 * 10**5) for i in range(n)])
print('exact log likelihood %.6f' % (np.sum(density) - np.sum(np.log(P))))

lo = np.column_stack([-xb[:, 0] / s[0], np.full(n, -np.inf), -xb[:, 2] / s[2]])
hi = np.column_stack([np.full(n, np.inf), (2 - xb[:, 1]) / s[1], np.full(n, np.inf)])


def sampler(i, order, rng, pairs=100):
    """Sequential conditioning in `order`, antithetic pairs of pseudo-random uniforms."""
    L = np.linalg.cholesky(R[np.ix_(order, order)])
    a, b = lo[i, order], hi[i, order]
    u = rng.random((pairs, 2))
    total = 0
    for uu in (u, 1 - u):
        w = np.zeros((pairs, 3))
        product = np.ones(pairs)
        for j in range(3):
            m = w[:, :j] @ L[j, :j]
            if np.isinf(b[j]):  # above a: the reflected upper tail
                p = norm.sf((a[j] - m) / L[j, j])
                draw = -norm.ppf(p * (1 - uu[:, j % 2])) if j < 2 else None
            else:  # below b
                p = norm.cdf((b[j] - m) / L[j, j])
                draw = norm.ppf(p * uu[:, j % 2]) if j < 2 else None
            product *= p
            if j < 2:
                w[:, j] = draw
        total += product.mean() / 2
    return total


for order, label in (([0, 1, 2], 'equation order'), ([1, 0, 2], 'y2 first')):
    rng = np.random.default_rng(1)
    G = np.array([sampler(i, order, rng) for i in range(n)])
    ratio = np.log(G / P)
    print('%s: mean log(simulated / exact) %.3f, smallest %.1f' % (label, ratio.mean(), ratio.min()))
sums = []
for seed in range(8):
    rng = np.random.default_rng(100 + seed)
    sums.append(np.sum(density) - np.sum(np.log([sampler(i, [1, 0, 2], rng) for i in range(n)])))
print('y2 first, eight seeds: mean %.3f, standard deviation %.3f' % (np.mean(sums),
                                                                     np.std(sums, ddof=1)))
