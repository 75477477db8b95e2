"""Reference values of the regression coefficient and GLS residual tests, on the log UK driver
deaths (examples/data/ukdriverdeaths_month.csv, 1969 to 1984) with the seat-belt law indicator.

1. Random coefficient: y = level + beta_t law + irregular, level and beta random walks, at the
   fixed variances below. statsmodels' state space smoother with exact diffuse initialisation
   gives the smoothed coefficient and its variance, and its one-step predicted state (the
   system's filtered series) with its variance.
2. GLS: y = level + beta law + irregular with a fixed beta. The GLS estimate of beta from the
   differenced series (the diffuse level removed) with the covariance of the differenced
   level and irregular noise, by numpy; then the one-step predictions of y with beta known:
   the local level filter of y - beta law started at the first observation.
3. The statistics of fit of those predictions (the refit's, with the coefficient known).
Run: /usr/bin/python3 tests/procs/ucm_regression_reference.py"""
import numpy as np
import statsmodels.api as sm

data = np.genfromtxt("examples/data/ukdriverdeaths_month.csv", delimiter=",", names=True,
                     dtype=None, encoding=None)
keep = ~np.isnan(data["logdeaths"])
y = data["logdeaths"][keep]
law = data["law"][keep].astype(float)
n = len(y)
H, S_LEVEL, S_LAW = 0.0035, 0.0004, 0.001

# 1. Random coefficient.
mod = sm.tsa.statespace.MLEModel(y, k_states=2, k_posdef=2, initialization="diffuse")
design = np.zeros((1, 2, n))
design[0, 0, :] = 1.0
design[0, 1, :] = law
mod.ssm["design"] = design
mod.ssm["transition"] = np.eye(2)
mod.ssm["selection"] = np.eye(2)
mod.ssm["state_cov"] = np.diag([S_LEVEL, S_LAW])
mod.ssm["obs_cov"] = np.array([[H]])
res = mod.ssm.smooth()
print("random coefficient on law (t, smoothed, variance, predicted, variance)")
for t in (0, 169, 170, 180, n - 1):
    print(f"  {t} {res.smoothed_state[1, t]:.10g} {res.smoothed_state_cov[1, 1, t]:.10g}"
          f" {res.predicted_state[1, t]:.10g} {res.predicted_state_cov[1, 1, t]:.10g}")

# 2. GLS with a fixed coefficient: differences dy = beta dlaw + eta + d eps, covariance
# S_LEVEL I + H (2 I - shifted identities).
dy, dx = np.diff(y), np.diff(law)
m = n - 1
sigma = S_LEVEL * np.eye(m) + H * (2 * np.eye(m) - np.eye(m, k=1) - np.eye(m, k=-1))
w = np.linalg.solve(sigma, dx)
beta = w @ dy / (w @ dx)
z = y - beta * law
a, p = z[0], H  # the first observation starts the level: a_1|1 = z_1, P_1|1 = H
pred, var = [np.nan], [np.nan]
for t in range(1, n):
    p_pred = p + S_LEVEL
    f = p_pred + H
    pred.append(a + beta * law[t])
    var.append(f)
    k = p_pred / f
    a, p = a + k * (z[t] - a), p_pred * (1 - k)
pred, var = np.array(pred), np.array(var)
print(f"GLS beta {beta:.10g}")
print("GLS predictions (t, forecast, residual, std)")
for t in (1, 2, 170, n - 1):
    print(f"  {t} {pred[t]:.10g} {y[t] - pred[t]:.10g} {np.sqrt(var[t]):.10g}")
e = y[1:] - pred[1:]
print(f"  GLS MSE over {n - 1} residuals {np.mean(e ** 2):.10g}")

# 3. The statistics of fit after the refit: those of the same predictions over the n - 1
# pairs: MSE, RMSE, MAPE and R-square 1 - SSE / SST.
actual = y[1:]
pairs = n - 1
sse = np.sum(e ** 2)
sst = np.sum((actual - actual.mean()) ** 2)
print("refit statistics of fit (pairs, MSE, RMSE, MAPE, R-square)")
print(f"  {pairs} {sse / pairs:.10g} {np.sqrt(sse / pairs):.10g}"
      f" {100 * np.mean(np.abs(e / actual)):.10g} {1 - sse / sst:.10g}")
