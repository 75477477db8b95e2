# Closed forms of the normal linear model of vxquarry_sampler_test.cpp's
# DefaultSamplingRecoversLinearModelPosteriors: y = X b + e, e ~ N(0, 1) with the variance known,
# 40 rows built by the formulas below. With a flat prior the posterior is N(bhat, (X'X)^-1); with
# independent N(0, 0.05) priors it is N((X'X + 20 I)^-1 X'y, (X'X + 20 I)^-1) (conjugate normal).
# Prints the maximum likelihood estimates and packed covariance handed to the sampler, and the
# posterior means and standard deviations of both cases.
import numpy as np

n = 40
i = np.arange(n)
X = np.column_stack([np.ones(n), np.sin(i + 1.0), np.cos(2.0 * i + 1), (i * 7 % 11) / 10.0 - 0.5])
y = 0.5 + X[:, 1] - 0.7 * X[:, 2] + 0.3 * X[:, 3] + 0.8 * np.sin(3.7 * i + 0.2)
xtx = X.T @ X
bhat = np.linalg.solve(xtx, X.T @ y)
cov = np.linalg.inv(xtx)
np.set_printoptions(precision=17)
print("estimates", repr(bhat))
print("packed covariance", repr(np.array([cov[r, c] for r in range(4) for c in range(r + 1)])))
print("flat: mean", repr(bhat), "sd", repr(np.sqrt(np.diag(cov))))
post = np.linalg.inv(xtx + 20 * np.eye(4))
print("normal(0, 0.05): mean", repr(post @ X.T @ y), "sd", repr(np.sqrt(np.diag(post))))
