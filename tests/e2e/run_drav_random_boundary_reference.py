# Independent reference of tests/e2e/run_drav_random_boundary_test.cpp: a random-intercept
# probit of y on x and d with only two subjects, whose likelihood has its maximum at (or, with
# simulation, next to) the boundary sigma = 0. Run with /usr/bin/python3 from the repository root:
# it writes tests/data/limdep/two_subject_probit.csv and prints the reference values.
#
# Data: 800 rows for each of two subjects, y = 1{0.2 + 0.8 x - 0.5 d + e > 0}, x and e standard
# normal, d Bernoulli(1/2), no subject effect (numpy's default_rng(2)).
#
# 1. statsmodels' Probit: the plain model's maximum, which is the random-intercept likelihood at
#    sigma = 0 whatever the draws or quadrature points.
# 2. The simulated likelihood with 200 Halton draws: subject s (0-based, in order of first
#    appearance) uses the elements s*R + r + 11 of the radical-inverse sequence of base 2 turned
#    into normals u_sr; L_s = mean_r prod_i Phi(q_i (x_i b + c u_sr)). Its maximum by BFGS from
#    several starts of c, and the maximum of the other kind that a search from c = 1 can stop at.
# 3. The 20-point Gauss-Hermite rule (numpy's hermgauss: nodes sqrt(2) t_j, weights w_j/sqrt(pi)):
#    its maximum, the boundary, and a second local maximum at a large sigma.
# 4. The exact likelihood (a 200-point rule, which is exact to rounding here) at the estimates of
#    2 and at the boundary: the simulated maximum is within the simulation's error of it.
import numpy as np
import statsmodels.api as sm
from scipy import optimize, stats

rng = np.random.default_rng(2)
rows = []
for s in (1, 2):
    a = rng.normal() * 0.0  # no subject effect; the draw keeps the stream as generated
    for i in range(800):
        x = rng.normal()
        d = float(rng.random() < 0.5)
        y = int(0.2 + 0.8 * x - 0.5 * d + a + rng.normal() > 0)
        rows.append((s, y, x, int(d)))
with open("tests/data/limdep/two_subject_probit.csv", "w") as f:
    f.write("subject,y,x,d\n")
    for r in rows:
        f.write("%d,%d,%.6f,%d\n" % r)

data = np.loadtxt("tests/data/limdep/two_subject_probit.csv", delimiter=",", skiprows=1)
subject, y, x, d = data[:, 0].astype(int), data[:, 1], data[:, 2], data[:, 3]
S = 2
members = [np.flatnonzero(subject == s + 1) for s in range(S)]
X = np.column_stack([np.ones_like(x), x, d])
q = 2 * y - 1


def halton(i, base):
    f, r = 1.0, 0.0
    while i > 0:
        f /= base
        r += f * (i % base)
        i //= base
    return r


def nll(t, nodes, weights):
    """-log L; nodes[s] and weights[s] are subject s's points u and their weights."""
    total = 0.0
    for s in range(S):
        m = members[s]
        mu = X[m] @ t[:3]
        lp = stats.norm.logcdf(q[m][None, :] * (mu[None, :] + t[3] * nodes[s][:, None])).sum(1)
        top = lp.max()
        total -= top + np.log(np.sum(weights[s] * np.exp(lp - top)))
    return total


plain = sm.Probit(y, X).fit(disp=0, method="newton", tol=1e-12)
print("1. probit logL", repr(plain.llf), "estimates", repr(plain.params.tolist()))

R = 200
u = stats.norm.ppf(np.array([halton(j + 11, 2) for j in range(S * R)])).reshape(S, R)
halton_rule = ([u[s] for s in range(S)], [np.full(R, 1.0 / R)] * S)
best = None
for c0 in (0.05, 0.3, 1.0, -1.0, 2.0):
    r = optimize.minimize(nll, np.r_[plain.params, c0], args=halton_rule, method="BFGS",
                          options={"gtol": 1e-9})
    if best is None or r.fun < best.fun:
        best = r
print("2. halton maximum logL", repr(-best.fun), "at", repr(best.x.tolist()),
      "variance", repr(best.x[3] ** 2))
other = optimize.minimize(nll, np.array([3.23, 0.83, -0.49, -1.37]), args=halton_rule,
                          method="BFGS", options={"gtol": 1e-9})
print("   another local maximum logL", repr(-other.fun), "at", repr(other.x.tolist()))

t, w = np.polynomial.hermite.hermgauss(20)
gh_rule = ([np.sqrt(2) * t] * S, [w / np.sqrt(np.pi)] * S)
gh = min((optimize.minimize(nll, np.r_[plain.params, c0], args=gh_rule, method="BFGS",
                            options={"gtol": 1e-9}) for c0 in (0.05, 0.5, 1.0)),
         key=lambda r: r.fun)
print("3. hermite(20) maximum logL", repr(-gh.fun), "at", repr(gh.x.tolist()))
far = optimize.minimize(nll, np.array([5.33, 0.83, -0.49, 14.86]), args=gh_rule, method="BFGS",
                        options={"gtol": 1e-9})
print("   another local maximum logL", repr(-far.fun), "at", repr(far.x.tolist()))

t, w = np.polynomial.hermite.hermgauss(200)
exact = ([np.sqrt(2) * t] * S, [w / np.sqrt(np.pi)] * S)
print("4. exact logL at the halton estimates", repr(-nll(best.x, *exact)), "at the boundary",
      repr(-nll(np.r_[plain.params, 0.0], *exact)))
