# Independent reference values of the random-parameters tests (ldv_kernel_rp_test.cpp and
# tests/e2e/run_drav_random_test.cpp), on examples/data/panel_probit.csv. Run with
# /usr/bin/python3 from the repository root.
#
# Draws: subject s (0-based, in order of first appearance) uses the elements s*R + r + start,
# r = 0..R-1, of the radical-inverse sequence of base 2 (first random coefficient) and base 3
# (second), turned into normals with scipy.stats.norm.ppf. The random coefficients are
# gamma_b = sum_{a<=b} C[a,b] u_a; a subject's likelihood is the mean over draws of the product
# of its observations' probabilities. The quadrature check uses numpy's hermgauss.
import numpy as np
from scipy import optimize, stats

data = np.loadtxt("examples/data/panel_probit.csv", delimiter=",", skiprows=1)
subject, y, x, d = data[:, 0].astype(int), data[:, 1], data[:, 2], data[:, 3]
X = np.column_stack([np.ones_like(x), x, d])
_, first = np.unique(subject, return_index=True)
order = subject[np.sort(first)]
index = {s: i for i, s in enumerate(order)}
sid = np.array([index[s] for s in subject])


def halton(i, base):
    f, r = 1.0, 0.0
    while i > 0:
        f /= base
        r += f * (i % base)
        i //= base
    return r


def normals(subjects, draws, q, start=11):
    bases = [2, 3, 5][:q]
    u = np.empty((subjects, draws, q))
    for k, b in enumerate(bases):
        seq = np.array([halton(j + start, b) for j in range(subjects * draws)])
        u[:, :, k] = stats.norm.ppf(seq).reshape(subjects, draws)
    return u


def sim_nll(theta, rows, u, cols, link, weights=None):
    """-sum_s log sum_r w_r prod_i F(+-mu_ir); theta = beta then Cholesky by rows (a <= b)."""
    q = len(cols)
    beta = theta[:3]
    C = np.zeros((q, q))
    C[np.triu_indices(q)] = theta[3:]
    Xr, yr, sr = X[rows], y[rows], sid[rows]
    total = 0.0
    for s in np.unique(sr):
        m = sr == s
        gamma = u[s] @ C  # draws x q
        mu = Xr[m] @ beta + gamma @ Xr[m][:, cols].T  # draws x obs
        sign = 2 * yr[m] - 1
        if link == "probit":
            logp = stats.norm.logcdf(sign * mu).sum(axis=1)
        else:
            logp = -np.logaddexp(0, -sign * mu).sum(axis=1)
        w = np.full(len(logp), 1 / len(logp)) if weights is None else weights
        top = logp.max()
        total -= top + np.log(np.sum(w * np.exp(logp - top)))
    return total


all_rows = np.arange(len(y))
S = len(order)

# 1. The fit of examples/programs/panel_probit_random.tm: random intercept, 200 Halton draws.
u200 = normals(S, 200, 1)
fit = optimize.minimize(sim_nll, [-0.3, 0.7, 0.5, 0.8], args=(all_rows, u200, [0], "probit"),
                        method="BFGS", options={"gtol": 1e-9})
print("simulated ML, 200 Halton draws:", repr(fit.x), "logL", repr(-fit.fun))


def hessian(f, t, h=1e-4):
    n = len(t)
    H = np.empty((n, n))
    for i in range(n):
        for j in range(n):
            e_i, e_j = np.eye(n)[i] * h, np.eye(n)[j] * h
            H[i, j] = (f(t + e_i + e_j) - f(t + e_i - e_j) - f(t - e_i + e_j) + f(t - e_i - e_j)) / (4 * h * h)
    return H


H = hessian(lambda t: sim_nll(t, all_rows, u200, [0], "probit"), fit.x)
print("  std errors (inverse of the central-difference Hessian):",
      repr(np.sqrt(np.diag(np.linalg.inv(H)))))

# 2. The same model by 30-point Gauss-Hermite quadrature: the accuracy of the simulation.
z, w = np.polynomial.hermite.hermgauss(30)
ugh = np.tile((np.sqrt(2) * z)[None, :, None], (S, 1, 1))
gh = optimize.minimize(sim_nll, fit.x, args=(all_rows, ugh, [0], "probit", w / np.sqrt(np.pi)),
                       method="BFGS", options={"gtol": 1e-9})
print("Gauss-Hermite 30 points:", repr(gh.x), "logL", repr(-gh.fun))
z20, w20 = np.polynomial.hermite.hermgauss(20)
ugh20 = np.tile((np.sqrt(2) * z20)[None, :, None], (S, 1, 1))
theta_h = np.array([-0.4, 0.75, 0.6, 0.9])
print("Gauss-Hermite 20 points at", theta_h, ":",
      repr(sim_nll(theta_h, all_rows, ugh20, [0], "probit", w20 / np.sqrt(np.pi))))

# 3. Unit-test fixture: the first 120 rows (20 subjects), random intercept and slope of x with a
#    full Cholesky factor, 50 draws, at a fixed point; probit and logit.
rows = np.arange(120)
u50 = normals(20, 50, 2)
theta = np.array([-0.2, 0.6, 0.4, 0.9, 0.3, 0.5])
for link in ("probit", "logit"):
    print(link, "random intercept and slope, 50 draws:",
          repr(sim_nll(theta, rows, u50, [0, 1], link)))

# 4. Normal quantiles the draws use.
for p in (1e-12, 0.001, 0.02425, 0.3, 0.5, 0.9, 0.99999):
    print("ppf", p, repr(stats.norm.ppf(p)))

# 5. Delta-method standard errors of Sigma = C'C for C = [[0.9, 0.3], [0, 0.5]] (active
#    positions 3, 4, 5 of six parameters), V = 0.002 + diag(0.01 * (1..6)) off the diagonal 0.002.
V = np.full((6, 6), 0.002) + np.diag(0.01 * np.arange(1, 7))


def sigma(t):
    C = np.array([[t[3], t[4]], [0, t[5]]])
    S = C.T @ C
    return np.array([S[0, 0], S[0, 1], S[1, 1]])


t0 = np.array([0, 0, 0, 0.9, 0.3, 0.5])
J = np.array([(sigma(t0 + 1e-6 * e) - sigma(t0 - 1e-6 * e)) / 2e-6 for e in np.eye(6)]).T
print("Sigma", sigma(t0), "delta-method std errors", repr(np.sqrt(np.diag(J @ V @ J.T))))

# 6. BY groups (tests/e2e/run_drav_random_test.cpp): subjects 1-150 and 151-300 fitted apart,
#    each group numbering its subjects (and so taking its draws) afresh. The simulated
#    likelihood has a maximum for each sign of the Cholesky factor (the draws are not
#    symmetric): both are sought and the best is the group's fit.
for g, rows in ((1, np.where(subject <= 150)[0]), (2, np.where(subject > 150)[0])):
    sub = subject[rows]
    _, f = np.unique(sub, return_index=True)
    local = {s: i for i, s in enumerate(sub[np.sort(f)])}
    sid[rows] = [local[s] for s in sub]
    ug = normals(len(local), 200, 1)
    fits = [optimize.minimize(sim_nll, [-0.3, 0.7, 0.5, c], args=(rows, ug, [0], "probit"),
                              method="BFGS", options={"gtol": 1e-9}) for c in (0.8, -0.8)]
    for fg in fits:
        print("group", g, "mode", repr(fg.x), "logL", repr(-fg.fun))
    fg = min(fits, key=lambda r: r.fun)
    print("group", g, repr(fg.x), "logL", repr(-fg.fun))
