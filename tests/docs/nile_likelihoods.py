# The diffuse and profile log likelihoods of the Nile local level (docs/reference/ssm.md),
# computed from the n-by-n covariance Sigma of the flows given the diffuse part delta of the
# initial level, at the variances the SSM procedure prints (Level Variance 1469.221748, Variance
# 15098.102333). The initial level is delta + u, u of variance 1 (the model's initial covariance
# of the level): Sigma holds it in every element. The diffuse likelihood does not depend on it
# (any multiple of X X' is absorbed by delta), the profile likelihood does.
#   diffuse: -1/2 [ (n - d) log 2 pi + log det Sigma + log det (X' Sigma^-1 X) + r' Sigma^-1 r ]
#   profile: -1/2 [ n log 2 pi + log det Sigma + r' Sigma^-1 r ]
# with X the column of ones (the initial level, d = 1) and r the GLS residual.
# Run from the repository's root: /usr/bin/python3 tests/docs/nile_likelihoods.py
# Prints: rss 99.001857 diffuse -632.5456251 profile -637.6157165
import csv

import numpy as np

y = np.array([float(r['flow']) for r in csv.DictReader(open('examples/data/nile.csv'))])
n, d = len(y), 1
level, irregular = 1469.221748, 15098.102333
t = np.arange(n)
sigma = irregular * np.eye(n) + level * np.minimum.outer(t, t) + 1.0
x = np.ones((n, d))
inverse = np.linalg.inv(sigma)
s = x.T @ inverse @ x
r = y - x @ np.linalg.solve(s, x.T @ inverse @ y)
rss = r @ inverse @ r
logdet = np.linalg.slogdet(sigma)[1]
diffuse = -0.5 * ((n - d) * np.log(2 * np.pi) + logdet + np.linalg.slogdet(s)[1] + rss)
profile = -0.5 * (n * np.log(2 * np.pi) + logdet + rss)
print('rss %.6f diffuse %.7f profile %.7f' % (rss, diffuse, profile))
