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
X = np.column_stack([np.ones_like(x), d, y])
_, first = np.unique(subject, return_index=True)
order = subject[np.sort(first)]
index = {s: i for i, s in enumerate(order)}
sid = np.array([index[s] for s in subject])
S, R = len(order), 200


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
rows = [np.flatnonzero(sid == s) for s in range(S)]


def nll(theta):
    beta, sigma = theta[:3], theta[3]
    C = np.array([[theta[4], theta[5]], [0.0, theta[6]]])
    if sigma <= 0:
        return 1e300
    total = 0.0
    for s in range(S):
        m = rows[s]
        gamma = u[s] @ C  # draws x 2: intercept, d
        mu = X[m] @ beta + gamma[:, [0]] + gamma[:, [1]] * d[m]  # draws x obs
        logp = stats.norm.logpdf((x[m] - mu) / sigma).sum(axis=1) - len(m) * np.log(sigma)
        top = logp.max()
        total -= top + np.log(np.mean(np.exp(logp - top)))
    return total


best = None
for c0 in (0.2, -0.2):
    for c2 in (0.2, -0.2):
        r = optimize.minimize(nll, [-0.3, -0.1, 0.8, 0.85, c0, 0.0, c2], method="BFGS",
                              options={"gtol": 1e-7})
        print("start", c0, c2, "logL", repr(-r.fun))
        if best is None or r.fun < best.fun:
            best = r
t = best.x
C = np.array([[t[4], t[5]], [0.0, t[6]]])
print("estimates", repr(t[:4].tolist()), "logL", repr(-best.fun))
print("covariance C'C", repr((C.T @ C)[np.triu_indices(2)].tolist()))


# 2. The probit with random intercept and random coefficient of x, 100 draws.
u100 = np.empty((S, 100, 2))
for k, b in enumerate([2, 3]):
    seq = np.array([halton(j + 11, b) for j in range(S * 100)])
    u100[:, :, k] = stats.norm.ppf(seq).reshape(S, 100)
Xp = np.column_stack([np.ones_like(x), x, d])


def probit_nll(theta):
    beta = theta[:3]
    C = np.array([[theta[3], theta[4]], [0.0, theta[5]]])
    total = 0.0
    for s in range(S):
        m = rows[s]
        gamma = u100[s] @ C
        mu = Xp[m] @ beta + gamma[:, [0]] + gamma[:, [1]] * x[m]
        logp = stats.norm.logcdf((2 * y[m] - 1) * mu).sum(axis=1)
        top = logp.max()
        total -= top + np.log(np.mean(np.exp(logp - top)))
    return total


best = None
for c0 in (0.8, -0.8):
    for c2 in (0.2, -0.2):
        r = optimize.minimize(probit_nll, [-0.4, 0.77, 0.67, c0, 0.0, c2], method="BFGS",
                              options={"gtol": 1e-7})
        print("start", c0, c2, "logL", repr(-r.fun))
        if best is None or r.fun < best.fun:
            best = r
t = best.x
C = np.array([[t[3], t[4]], [0.0, t[5]]])
print("probit estimates", repr(t[:3].tolist()), "logL", repr(-best.fun))
print("covariance C'C", repr((C.T @ C)[np.triu_indices(2)].tolist()))
