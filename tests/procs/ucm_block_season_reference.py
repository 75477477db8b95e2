"""Reference of the trigonometric block season test: the log airline series with a level, an
irregular and a block season of 4 blocks of 3 months (a quarterly pattern), variances fixed at
the values below. The block season keeps its state inside a block and moves as a trigonometric
season of length 4 at each block boundary (the step from t to t + 1 with (offset + t) % 3 = 0,
t from 0, offset 1); its disturbance covariance q I enters at every step. statsmodels' state
space model with a time-varying transition and exact diffuse initialisation gives the log
likelihood; the procedure's diffuse likelihood leaves out -0.5 log 2 pi for each of the d = 4
diffuse elements, so it is statsmodels' value plus 2 log 2 pi.
Run: /usr/bin/python3 tests/procs/ucm_block_season_reference.py"""
import numpy as np
import statsmodels.api as sm

y = np.loadtxt("examples/data/airline_log.csv", delimiter=",", skiprows=1, usecols=1)
n = len(y)
H, LEVEL, Q = 1e-3, 5e-4, 1e-4
trig = np.zeros((4, 4))
trig[0, 0] = 1.0
trig[1:3, 1:3] = [[0.0, 1.0], [-1.0, 0.0]]  # the first harmonic, frequency pi / 2
trig[3, 3] = -1.0                           # the second, frequency pi
transition = np.zeros((4, 4, n))
for t in range(n):
    transition[:, :, t] = trig if (1 + t) % 3 == 0 else np.eye(4)
mod = sm.tsa.statespace.MLEModel(y, k_states=4, k_posdef=4, initialization="diffuse")
mod.ssm["design"] = np.array([[1.0, 1.0, 0.0, 1.0]])
mod.ssm["transition"] = transition
mod.ssm["selection"] = np.eye(4)
mod.ssm["state_cov"] = np.diag([LEVEL, Q, Q, Q])
mod.ssm["obs_cov"] = np.array([[H]])
llf = mod.ssm.loglike()
print(f"statsmodels llf {llf:.10g}; procedure's {llf + 2 * np.log(2 * np.pi):.10g}")
