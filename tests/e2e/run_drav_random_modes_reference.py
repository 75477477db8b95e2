# Independent reference of the sign-mode test in tests/e2e/run_drav_scale_test.cpp, on
# examples/data/panel_probit.csv with xc = max(x, 0): the regression of xc on d and y censored
# below at 0 (a normal density above the limit, the normal probability of mu + e <= 0 at it),
# with a correlated random intercept and random coefficient of d per subject, the simulated
# likelihood by 100 Halton draws. Run with /usr/bin/python3 from the repository root.
#
# Draws as in run_drav_random_units_reference.py: subject s (0-based, in order of first
# appearance) uses the elements s*R + r + 11 of the radical-inverse sequences of bases 2 and 3,
# turned into normals; gamma_b = sum_{a<=b} C[a,b] u_a. The maximum is sought by BFGS from each
# sign of the Cholesky diagonal; every mode is printed with its log likelihood, then the best
# with the covariance C'C. Flipping a row of C (the draws u_a -> -u_a) keeps C'C, so the modes
# differ only because the draws are not symmetric.
import numpy as np
from scipy import optimize, stats

data = np.loadtxt("examples/data/panel_probit.csv", delimiter=",", skiprows=1)
subject, y, x, d = data[:, 0].astype(int), data[:, 1], data[:, 2], data[:, 3]
xc = np.maximum(x, 0.0)
_, first = np.unique(subject, return_index=True)
order = subject[np.sort(first)]
index = {s: i for i, s in enumerate(order)}
sid = np.array([index[s] for s in subject])
S = len(order)
rows = [np.flatnonzero(sid == s) for s in range(S)]
R = 100


def halton(i, base):
    f, r = 1.0, 0.0
    while i > 0:
        f /= base
        r += f * (i % base)
        i //= base
    return r


u = np.empty((S, R, 2))
for k, b in enumerate([2, 3]):
    seq = np.array([halton(j + 11, b) for j in range(S * R)])
    u[:, :, k] = stats.norm.ppf(seq).reshape(S, R)
X = np.column_stack([np.ones_like(x), d, y])
censored = xc <= 0.0


def nll(t):
    """theta = b0, b_d, b_y, sigma, C00, C01, C11."""
    if t[3] <= 0:
        return 1e300
    C = np.array([[t[4], t[5]], [0.0, t[6]]])
    total = 0.0
    for s in range(S):
        m = rows[s]
        gamma = u[s] @ C  # draws x 2
        mu = X[m] @ t[:3] + gamma[:, [0]] + gamma[:, [1]] * d[m]  # draws x obs
        z = (xc[m] - mu) / t[3]
        logp = np.where(censored[m], stats.norm.logcdf(z), stats.norm.logpdf(z) - np.log(t[3]))
        logp = logp.sum(axis=1)
        top = logp.max()
        total -= top + np.log(np.mean(np.exp(logp - top)))
    return total


best = None
for c0 in (0.3, -0.3):
    for c2 in (0.3, -0.3):
        theta = np.array([0.2, 0.0, 0.5, 0.6, c0, 0.0, c2])
        r = optimize.minimize(nll, theta, method="BFGS", options={"gtol": 1e-7})
        print("start", c0, c2, "logL", repr(-r.fun), "at", repr(r.x.tolist()))
        if best is None or r.fun < best.fun:
            best = r
C = np.array([[best.x[4], best.x[5]], [0.0, best.x[6]]])
print("estimates", repr(best.x[:4].tolist()), "logL", repr(-best.fun))
print("covariance C'C", repr((C.T @ C)[np.triu_indices(2)].tolist()))

# The same model with the coefficient of y held at 0.8 (RESTRICT y = 0.8, a restriction that
# leaves the rows of C free): its maximum of each sign pattern, and the best.
best = None
for c0 in (0.3, -0.3):
    for c2 in (0.3, -0.3):
        theta = np.array([0.2, 0.0, 0.6, c0, 0.0, c2])
        r = optimize.minimize(lambda t: nll(np.r_[t[:2], 0.8, t[2:]]), theta, method="BFGS",
                              options={"gtol": 1e-7})
        print("restricted start", c0, c2, "logL", repr(-r.fun), "at", repr(r.x.tolist()))
        if best is None or r.fun < best.fun:
            best = r
C = np.array([[best.x[3], best.x[4]], [0.0, best.x[5]]])
print("restricted estimates (b0, b_d, sigma)", repr(best.x[:3].tolist()), "logL", repr(-best.fun))
print("restricted covariance C'C", repr((C.T @ C)[np.triu_indices(2)].tolist()))
