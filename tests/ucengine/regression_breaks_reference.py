"""Reference values of the break checks of random and spline regressors and of spline seasons,
on the log UK driver deaths 1969-1984 (examples/data/ukdriverdeaths_month.csv) with the seat-belt
law, an input x_t = sin((t + 0.5) / 7) whose spline of degree 0 with the knot 0 keeps the one
column z_t = 1[x_t < 0], and a spline season of length 12, degree 1, knots 2..11 (hat functions
at every season position: after the sum-to-zero reduction an orthonormal basis of the zero-sum
patterns, the same model in any orthonormal basis).

Model A: level, law, z and the season's 11 pattern coefficients all random walks (variances
below), irregular 0.0035. Model B: only the level moves; law, z and the season are fixed.
statsmodels' state space smoother with exact diffuse initialisation gives the scaled smoothed
estimator r_t and its variance N_t; a shift of a block's states at t is tested with r_(t-1) and
N_(t-1): estimate M^+ x, variance diag(M^+), chi-square x'M^+x with x = S'r, M = S'N S.
Run: /usr/bin/python3 tests/ucengine/regression_breaks_reference.py"""
import numpy as np
import statsmodels.api as sm

data = np.genfromtxt("examples/data/ukdriverdeaths_month.csv", delimiter=",", names=True,
                     dtype=None, encoding=None)
keep = ~np.isnan(data["logdeaths"])
y = np.log(data["deaths"][keep].astype(float))
law = data["law"][keep].astype(float)
n = len(y)
t_index = np.arange(n)
z = (np.sin((t_index + 0.5) / 7) < 0).astype(float)

# An orthonormal basis of the zero-sum patterns over the 12 positions.
helmert = np.linalg.qr(np.eye(12) - 1.0 / 12)[0][:, :11]
H = 0.0035


def smoother(variances):
    k = 14
    mod = sm.tsa.statespace.MLEModel(y, k_states=k, k_posdef=k, initialization="diffuse")
    design = np.zeros((1, k, n))
    design[0, 0, :] = 1.0
    design[0, 1, :] = law
    design[0, 2, :] = z
    for t in range(n):
        design[0, 3:, t] = helmert[t % 12]
    mod.ssm["design"] = design
    mod.ssm["transition"] = np.eye(k)
    mod.ssm["selection"] = np.eye(k)
    mod.ssm["state_cov"] = np.diag(variances)
    mod.ssm["obs_cov"] = np.array([[H]])
    res = mod.ssm.smooth()
    return res.scaled_smoothed_estimator, res.scaled_smoothed_estimator_cov


def block(r, N, t, states):
    x = r[states, t - 1]
    M = N[np.ix_(states, states, [t - 1])][:, :, 0]
    Mp = np.linalg.pinv(M, rcond=1e-10)
    return Mp @ x, np.diag(Mp), x @ Mp @ x


for name, variances in (("A", [0.0004, 0.001, 0.0005] + [0.0001] * 11),
                        ("B", [0.0004, 0.0, 0.0] + [0.0] * 11)):
    r, N = smoother(variances)
    print("model", name)
    for t in (30, 100, 169, 170, 191):
        law_e, law_v, law_c = block(r, N, t, [1])
        z_e, z_v, z_c = block(r, N, t, [2])
        _, _, season_c = block(r, N, t, list(range(3, 14)))
        print(f"  t={t} law {law_e[0]:.10g} {law_v[0]:.10g} {law_c:.10g}"
              f" z {z_e[0]:.10g} {z_v[0]:.10g} {z_c:.10g} season {season_c:.10g}")
