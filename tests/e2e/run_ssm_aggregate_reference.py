# Reference values of the AggregateResponse test in run_ssm_series_test.cpp: the smoothed
# quarterly aggregate of a monthly random walk, as an explicit Gaussian linear model solved by
# generalized least squares (no Kalman filter involved).
#
# The monthly flow is the level plus the irregular, alpha_t + eps_t, with alpha a random walk
# (variance q) and eps white noise (variance h); the response is the running total
# s_t = alpha_t + eps_t + (1 - f_t) s_{t-1}, observed without error where y_t is given. The
# first level alpha_1 and the first total s_1 are diffuse (s_1 has a diffuse element of its
# own, so eps_1 does not matter). With beta = (alpha_1, s_1) flat and u = (eta_2 .. eta_n,
# eps_2 .. eps_n) ~ N(0, D): s = L1 beta + L2 u, y = H1 beta + H2 u. Universal kriging:
# V = H2 D H2', beta-hat = (H1' V^-1 H1)^-1 H1' V^-1 y, E[s_t | y] = L1 beta-hat +
# L2 D H2' V^-1 (y - H1 beta-hat), and Var = L2 D L2' - K H2 D L2' + G (H1' V^-1 H1)^-1 G' with
# K = L2 D H2' V^-1 and G = L1 - K H1.
#
# Run with /usr/bin/python3 (numpy); it prints the data set, then t, aggregate, standard error.
import numpy as np

rng = np.random.default_rng(42)
n = 24
alpha = 10 + np.cumsum(rng.normal(0, 0.5, n))
f = np.array([1.0 if t % 3 == 0 else 0.0 for t in range(n)])
y = np.full(n, np.nan)
for t in range(2, n, 3):
    y[t] = alpha[t - 2:t + 1].sum() + rng.normal(0, 0.3)
y = np.round(y, 6)
q, h = 0.25, 0.09

print("t,f,y")
for t in range(n):
    print(f"{t + 1},{int(f[t])},{'.' if np.isnan(y[t]) else repr(y[t])}")

m = n - 1
L1 = np.zeros((n, 2))
L2 = np.zeros((n, 2 * m))
for t in range(n):
    if t == 0:
        L1[t] = [0, 1]
        continue
    level = np.zeros(2 * m)
    level[:t] = 1  # eta_2 .. eta_{t+1}
    flow1 = np.array([1.0, 0.0])
    flow2 = level.copy()
    flow2[m + t - 1] = 1  # eps_{t+1}
    L1[t] = flow1 + (1 - f[t]) * L1[t - 1]
    L2[t] = flow2 + (1 - f[t]) * L2[t - 1]
D = np.diag([q] * m + [h] * m)
obs = ~np.isnan(y)
H1, H2 = L1[obs], L2[obs]
V = H2 @ D @ H2.T
Vi = np.linalg.inv(V)
B = np.linalg.inv(H1.T @ Vi @ H1)
beta = B @ H1.T @ Vi @ y[obs]
K = L2 @ D @ H2.T @ Vi
mean = L1 @ beta + K @ (y[obs] - H1 @ beta)
G = L1 - K @ H1
cov = L2 @ D @ L2.T - K @ H2 @ D @ L2.T + G @ B @ G.T
for t in range(n):
    print(t + 1, repr(mean[t]), repr(np.sqrt(max(cov[t, t], 0.0))))
