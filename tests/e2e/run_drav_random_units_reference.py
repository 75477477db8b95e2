# Independent reference of tests/e2e/run_drav_random_units_test.cpp, on
# examples/data/panel_probit.csv: 1. the linear regression x = b0 + b1 d + b2 y + e with a
# correlated random intercept and random coefficient of d per subject, the simulated likelihood
# by 200 Halton draws; 2. the probit of y on x and d with a correlated random intercept and
# random coefficient of x, 100 Halton draws. Run with /usr/bin/python3 from the repository root
# (about five minutes).
#
# Draws as in tests/procs/limdep/ldv_kernel_rp_reference.py: subject s (0-based, in order of
# first appearance) uses the elements s*R + r + 11 of the radical-inverse sequences of bases 2
# and 3, turned into normals. The random coefficients are gamma_b = sum_{a<=b} C[a,b] u_a, and a
# subject's likelihood is the mean over the draws of the product of its observations' normal
# densities with scale sigma. The maximum is sought from several starts (the Cholesky factor
# with either sign of its diagonal); the best is printed, with the log likelihood and the
# covariance C'C. In data whose response and regressors are multiplied by 1e-3 or 1e3 the
# maximum moves by the change of variables and log L by -N log(factor) for a scaled response.
import numpy as np
from scipy import optimize, stats

data = np.loadtxt("examples/data/panel_probit.csv", delimiter=",", skiprows=1)
subject, y, x, d = data[:, 0].astype(int), data[:, 1], data[:, 2], data[:, 3]
_, first = np.unique(subject, return_index=True)
order = subject[np.sort(first)]
index = {s: i for i, s in enumerate(order)}
sid = np.array([index[s] for s in subject])
S = len(order)
rows = [np.flatnonzero(sid == s) for s in range(S)]


def halton(i, base):
    f, r = 1.0, 0.0
    while i > 0:
        f /= base
        r += f * (i % base)
        i //= base
    return r


def normals(draws):
    u = np.empty((S, draws, 2))
    for k, b in enumerate([2, 3]):
        seq = np.array([halton(j + 11, b) for j in range(S * draws)])
        u[:, :, k] = stats.norm.ppf(seq).reshape(S, draws)
    return u


def simulated_nll(u, X, slope, beta, C, log_terms):
    """-sum_s log mean_r prod_i f_i: mu = X beta + gamma_0 + gamma_1 slope, gamma = u_s C."""
    total = 0.0
    for s in range(S):
        m = rows[s]
        gamma = u[s] @ C  # draws x 2
        mu = X[m] @ beta + gamma[:, [0]] + gamma[:, [1]] * slope[m]  # draws x obs
        logp = log_terms(m, mu).sum(axis=1)
        top = logp.max()
        total -= top + np.log(np.mean(np.exp(logp - top)))
    return total


def best_of_signs(nll, start, diagonal, size):
    """BFGS from each sign of the two Cholesky diagonal entries (positions diagonal)."""
    best = None
    for c0 in (size, -size):
        for c2 in (0.2, -0.2):
            theta = np.array(start, dtype=float)
            theta[diagonal[0]], theta[diagonal[1]] = c0, c2
            r = optimize.minimize(nll, theta, method="BFGS", options={"gtol": 1e-7})
            print("start", c0, c2, "logL", repr(-r.fun))
            if best is None or r.fun < best.fun:
                best = r
    return best


def covariance(c):
    C = np.array([[c[0], c[1]], [0.0, c[2]]])
    return (C.T @ C)[np.triu_indices(2)].tolist()


# 1. The linear regression, 200 draws: theta = b0, b1, b2, sigma, C00, C01, C11.
u200 = normals(200)
X1 = np.column_stack([np.ones_like(x), d, y])


def linear_nll(t):
    if t[3] <= 0:
        return 1e300
    C = np.array([[t[4], t[5]], [0.0, t[6]]])
    terms = lambda m, mu: stats.norm.logpdf((x[m] - mu) / t[3]) - np.log(t[3])
    return simulated_nll(u200, X1, d, t[:3], C, terms)


best = best_of_signs(linear_nll, [-0.3, -0.1, 0.8, 0.85, 0, 0.0, 0], (4, 6), 0.2)
print("estimates", repr(best.x[:4].tolist()), "logL", repr(-best.fun))
print("covariance C'C", repr(covariance(best.x[4:])))

# 2. The probit with random intercept and random coefficient of x, 100 draws: theta = b0, b1,
#    b2, C00, C01, C11.
u100 = normals(100)
X2 = np.column_stack([np.ones_like(x), x, d])


def probit_nll(t):
    C = np.array([[t[3], t[4]], [0.0, t[5]]])
    terms = lambda m, mu: stats.norm.logcdf((2 * y[m] - 1) * mu)
    return simulated_nll(u100, X2, x, t[:3], C, terms)


best = best_of_signs(probit_nll, [-0.4, 0.77, 0.67, 0, 0.0, 0], (3, 5), 0.8)
print("probit estimates", repr(best.x[:3].tolist()), "logL", repr(-best.fun))
print("covariance C'C", repr(covariance(best.x[3:])))
