# Reference value of RunSsmScaleTest.AnExactFitOfLargeValuesReachesItsMaximum: a series that is
# exactly c before 1899 and 1.3 c from then on (the Nile's 100 years), fitted by a random walk
# level of variance 1, the dam step as a regressor and noise of variance h. y = X delta exactly
# (X the initial level and the step), so the generalized least squares residual is 0 for every
# h and c and
#   log L(h) = -1/2 [(n - 2) log 2 pi + log det Sigma(h) + log det X' Sigma(h)^-1 X],
# Sigma(h)_ij = 1 + min(i, j) + h [i = j] (the level's non-diffuse initial part of variance 1).
# It rises as h falls: the maximum under the lower bound 1.053671212772351e-08 is at the bound.
#     /usr/bin/python3 tests/e2e/run_ssm_exact_fit_reference.py
import numpy as np

n = 100
i = np.arange(n)
dam = (i >= 28).astype(float)  # 1899 is the 29th year from 1871
X = np.column_stack([np.ones(n), dam])


def loglike(h):
    sigma = 1.0 + np.minimum.outer(i, i) + h * np.eye(n)
    _, a = np.linalg.slogdet(sigma)
    _, b = np.linalg.slogdet(X.T @ np.linalg.solve(sigma, X))
    return -0.5 * ((n - 2) * np.log(2 * np.pi) + a + b)


for h in (1.053671212772351e-08, 1e-4, 1.0):
    print(h, repr(loglike(h)))
# 1.053671212772351e-08 -90.05597728665552
# 0.0001 -90.06577479438073
# 1.0 -137.37243980380117
