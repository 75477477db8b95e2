"""Reference of the procedure's break checks of a random regressor and a spline season, on the
log UK driver deaths as the data set holds them (column logdeaths, 1969-1984) with the seat-belt
law: y = level + beta_t law + season + irregular, level 0.0004, beta a random walk of variance
0.001 (a RANDOMREG with BREAK), a spline season of length 12, degree 1, knots 2..11 with
variance 0.0001 (hat functions at every position: an orthonormal basis of the zero-sum patterns
after the sum-to-zero reduction, the same model in any orthonormal basis), irregular 0.0035.

statsmodels' state space smoother with exact diffuse initialisation gives the scaled smoothed
estimator r_t and its variance N_t. The law's shift at observation t + 1 (t from 0) is tested
with x = r_(t-1), m = N_(t-1): estimate x / m, standard error m^-1/2, chi-square x^2 / m.
Run: /usr/bin/python3 tests/procs/ucm_regression_breaks_reference.py"""
import numpy as np
import statsmodels.api as sm

data = np.genfromtxt("examples/data/ukdriverdeaths_month.csv", delimiter=",", names=True,
                     dtype=None, encoding=None)
keep = ~np.isnan(data["logdeaths"])
y = data["logdeaths"][keep]
law = data["law"][keep].astype(float)
n = len(y)
H = 0.0035
basis = np.linalg.qr(np.eye(12) - 1.0 / 12)[0][:, :11]

k = 13
mod = sm.tsa.statespace.MLEModel(y, k_states=k, k_posdef=k, initialization="diffuse")
design = np.zeros((1, k, n))
design[0, 0, :] = 1.0
design[0, 1, :] = law
for t in range(n):
    design[0, 2:, t] = basis[t % 12]
mod.ssm["design"] = design
mod.ssm["transition"] = np.eye(k)
mod.ssm["selection"] = np.eye(k)
mod.ssm["state_cov"] = np.diag([0.0004, 0.001] + [0.0001] * 11)
mod.ssm["obs_cov"] = np.array([[H]])
res = mod.ssm.smooth()
r, N = res.scaled_smoothed_estimator, res.scaled_smoothed_estimator_cov

print("law shifts (obs, estimate, stderr, chi-square)")
for t in (170, 180, 191):
    x, m = r[1, t - 1], N[1, 1, t - 1]
    print(f"  {t + 1} {x / m:.10g} {m ** -0.5:.10g} {x * x / m:.10g}")
