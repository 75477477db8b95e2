# The likelihoods of a constant series (100 values of 1000) under the local level model with
# both variances fixed (level 1, irregular 5), written as a regression: y = 1 delta + e, e normal
# with covariance Sigma, Sigma_ij = 1 + q min(i, j) + h [i = j] (i, j from 0; the level's
# non-diffuse initial part has variance 1, q = 1, h = 5). The generalized least squares
# residual r is 0, so
#   diffuse: -1/2 [(n - 1) log 2 pi + log det Sigma + log det (1' Sigma^-1 1)]
#   profile: -1/2 [n log 2 pi + log det Sigma]
# statsmodels' exact diffuse likelihood of the same model keeps 1/2 log 2 pi for the diffuse
# element: adding it back gives the diffuse value again.
import math

import numpy as np
import statsmodels.api as sm

n, q, h, c = 100, 1.0, 5.0, 1000.0
i = np.arange(n)
sigma = 1.0 + q * np.minimum.outer(i, i) + h * np.eye(n)
_, logdet = np.linalg.slogdet(sigma)
one = np.ones(n)
s = one @ np.linalg.solve(sigma, one)
diffuse = -0.5 * ((n - 1) * math.log(2 * math.pi) + logdet + math.log(s))
profile = -0.5 * (n * math.log(2 * math.pi) + logdet)
model = sm.tsa.UnobservedComponents(np.full(n, c), level="llevel", use_exact_diffuse=True)
print("diffuse %.10f profile %.10f" % (diffuse, profile))
print("statsmodels + 1/2 log 2 pi %.10f" % (model.loglike([h, q]) + 0.5 * math.log(2 * math.pi)))
# diffuse -192.8640925188 profile -194.2962825937
# statsmodels + 1/2 log 2 pi -192.8640925208
