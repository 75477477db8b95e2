"""Reference values of the spline-effect test, on the log UK driver deaths
(examples/data/ukdriverdeaths_month.csv: 192 months of data, then 12 months with the month
number but no deaths) with a spline regressor in the month number.

Model: y_t = level_t + sum_{j<5} B_j(month_t) beta_{j,t} + e_t, the level and the five
coefficients random walks, at the fixed variances below; B_j the quadratic B-spline basis with
interior knots 3, 6, 9 and boundary knots just outside the observed range 1 .. 12 (moved out by
1.053671212772351e-8, as the procedure places them), the last of its six functions left out
(the level carries the constant). The basis is scipy's BSpline; statsmodels' state space
smoother with exact diffuse initialisation gives the smoothed state and covariance (the 12
months without data are smoothed as missing observations). The spline effect is
b_t' alpha_t with variance b_t' P_t b_t over the coefficient states.
Run: /usr/bin/python3 tests/procs/ucm_spline_effect_reference.py"""
import numpy as np
import statsmodels.api as sm
from scipy.interpolate import BSpline

data = np.genfromtxt("examples/data/ukdriverdeaths_month.csv", delimiter=",", names=True,
                     dtype=None, encoding=None)
y = data["logdeaths"].astype(float)
x = data["month"].astype(float)
n = len(y)
H, S_LEVEL, S_SPLINE = 0.0035, 0.0004, 0.0001
degree, interior = 2, [3.0, 6.0, 9.0]
observed = x[~np.isnan(y)]
lo, hi, margin = observed.min(), observed.max(), 1.053671212772351e-8
knots = np.r_[[lo - margin] * (degree + 1), interior, [hi + margin] * (degree + 1)]
columns = len(knots) - degree - 1  # 6
basis = np.column_stack([BSpline(knots, np.eye(columns)[j], degree)(x) for j in range(columns)])
assert np.allclose(basis.sum(axis=1), 1.0)
kept = basis[:, :columns - 1]

k = 1 + kept.shape[1]
mod = sm.tsa.statespace.MLEModel(y, k_states=k, k_posdef=k, initialization="diffuse")
design = np.zeros((1, k, n))
design[0, 0, :] = 1.0
design[0, 1:, :] = kept.T
mod.ssm["design"] = design
mod.ssm["transition"] = np.eye(k)
mod.ssm["selection"] = np.eye(k)
mod.ssm["state_cov"] = np.diag([S_LEVEL] + [S_SPLINE] * (k - 1))
mod.ssm["obs_cov"] = np.array([[H]])
res = mod.ssm.smooth()
print("spline effect of month (t, effect, variance)")
for t in (0, 5, 100, 191, 192, 203):
    b = kept[t]
    effect = b @ res.smoothed_state[1:, t]
    variance = b @ res.smoothed_state_cov[1:, 1:, t] @ b
    print(f"  {t} {effect:.10g} {variance:.10g}")
