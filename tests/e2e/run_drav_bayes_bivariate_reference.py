"""Reference posterior of a Bayesian bivariate probit on psid1976, for run_drav_bayes_test.cpp.

participation = age education youngkids, college = age meducation (both probit), errors
correlated with rho; priors normal(0, var=1e6) on the coefficients and uniform(-1, 1) on rho.
An independent random-walk Metropolis sampler over the same likelihood: the bivariate normal
probability is Phi(a) Phi(b) + the integral over r in [0, rho] of the bivariate normal density
(Plackett's identity), by 32-point Gauss-Legendre quadrature. The proposal is the maximum
likelihood covariance (inverse of the central-difference Hessian) scaled by 2.4^2 / d. Prints per parameter the posterior mean, standard
deviation and the batch-means standard error of the mean.

Run: /usr/bin/python3 tests/e2e/run_drav_bayes_bivariate_reference.py
"""
import numpy as np
from scipy import optimize, stats

data = np.genfromtxt("examples/data/psid1976.csv", delimiter=",", names=True, dtype=None,
                     encoding="utf-8")
y1 = (data["participation"] == "yes").astype(float)
y2 = (data["college"] == "yes").astype(float)
one = np.ones(len(y1))
x1 = np.column_stack([one, data["age"], data["education"], data["youngkids"]]).astype(float)
x2 = np.column_stack([one, data["age"], data["meducation"]]).astype(float)
q1, q2 = 2 * y1 - 1, 2 * y2 - 1
nodes, weights = np.polynomial.legendre.leggauss(32)
k1 = x1.shape[1]


def loglik(theta):
    rho = theta[-1]
    if not -1 < rho < 1:
        return -np.inf
    a = q1 * (x1 @ theta[:k1])
    b = q2 * (x2 @ theta[k1:-1])
    r = q1 * q2 * rho
    # P(Z1 < a, Z2 < b; r) = Phi(a) Phi(b) + int_0^r phi2(a, b; s) ds
    s = np.outer(r, (nodes + 1) / 2)  # n x 32
    det = 1 - s * s
    dens = np.exp(-(a[:, None] ** 2 - 2 * s * a[:, None] * b[:, None] + b[:, None] ** 2)
                  / (2 * det)) / (2 * np.pi * np.sqrt(det))
    p = stats.norm.cdf(a) * stats.norm.cdf(b) + r / 2 * (dens @ weights)
    return np.sum(np.log(np.maximum(p, 1e-300)))


def logpost(theta):
    return loglik(theta) - 0.5 * np.sum(theta[:-1] ** 2) / 1e6


d = k1 + x2.shape[1] + 1
fit = optimize.minimize(lambda t: -loglik(t), np.zeros(d), method="BFGS")
start = fit.x


def hessian(f, x, h=1e-4):
    """Central-difference Hessian of f at x (steps scaled by |x|)."""
    m = len(x)
    step = h * np.maximum(np.abs(x), 1)
    out = np.empty((m, m))
    for i in range(m):
        for j in range(m):
            ei, ej = np.eye(m)[i] * step[i], np.eye(m)[j] * step[j]
            out[i, j] = (f(x + ei + ej) - f(x + ei - ej) - f(x - ei + ej) + f(x - ei - ej)) / (
                4 * step[i] * step[j])
    return out


cov = np.linalg.inv(-hessian(loglik, start))
rng = np.random.default_rng(20261219)
chol = np.linalg.cholesky(cov * 2.4 ** 2 / d)
burn, n = 5000, 100000
theta, lp = start.copy(), logpost(start)
draws = np.empty((n, d))
accepted = 0
for i in range(burn + n):
    proposal = theta + chol @ rng.standard_normal(d)
    lq = logpost(proposal)
    if np.log(rng.uniform()) < lq - lp:
        theta, lp = proposal, lq
        accepted += i >= burn
    if i >= burn:
        draws[i - burn] = theta
batches = draws.reshape(100, -1, d).mean(axis=1)
names = ["participation_Intercept", "participation_age", "participation_education",
         "participation_youngkids", "college_Intercept", "college_age", "college_meducation",
         "_Rho"]
print("acceptance", accepted / n)
for j, name in enumerate(names):
    print(f'{{"{name}", {draws[:, j].mean():.6g}, {draws[:, j].std(ddof=1):.6g}, '
          f'{batches[:, j].std(ddof=1) / 10:.3g}}},')
