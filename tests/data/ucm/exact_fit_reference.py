"""Independent values for the exact fits of tests/e2e/run_ucm_degenerate_test.cpp: series that
a model with a block season or with dependent lags fits exactly, whose diffuse log likelihood
grows without bound as the variances go to 0 together (run with /usr/bin/python3).

- 60 yearly values 10 + (0, 4, -4) by blocks of 2 years (block (t // 2) mod 3), with an
  irregular, a level and a block season of 3 blocks of 2: a state space model of the level and
  two dummy block-season states whose transition moves the season on only after the second
  year of each block, diffuse start, in statsmodels' filter;
- y_t = 19 - 0.9 y_(t-1), y_0 = 3, 60 values, with an irregular, a level and the lag 1 of the
  series: statsmodels' local level on y_1.. with y_(t-1) as a regressor at its coefficient -0.9
  (the likelihood of y_1.. given y_0, the form of the dependent-lag model);
- 60 yearly values 10 + 3 cos(2 pi t / 8.5) + 2 sin(2 pi t / 8.5) with an irregular, a level and
  a cycle of damping 1 and period 8.5, both kept: statsmodels' local level with a deterministic
  undamped cycle at that frequency.
"""
import warnings

import numpy as np
from statsmodels.tsa.statespace.mlemodel import MLEModel
from statsmodels.tsa.statespace.structural import UnobservedComponents

warnings.filterwarnings("ignore")

n = 60
t = np.arange(n)
blocks = 10.0 + np.array([0.0, 4.0, -4.0])[(t // 2) % 3]


class BlockSeason(MLEModel):
    """Level and a dummy season of 3 blocks whose state moves on after each block of 2."""

    def __init__(self, y):
        super().__init__(y, k_states=3, k_posdef=2)
        self.ssm["design"] = np.array([[1.0, 1.0, 0.0]])
        stay = np.eye(3)
        move = np.array([[1.0, 0.0, 0.0], [0.0, -1.0, -1.0], [0.0, 1.0, 0.0]])
        transition = np.zeros((3, 3, n))
        for s in range(n):
            transition[:, :, s] = move if (s + 1) % 2 == 0 else stay
        self.ssm["transition"] = transition
        self.ssm["selection"] = np.array([[1.0, 0.0], [0.0, 1.0], [0.0, 0.0]])
        self.ssm.initialize_diffuse()

    def update(self, params, **kwargs):
        self.ssm["obs_cov", 0, 0] = params[0]
        self.ssm["state_cov"] = np.diag(params[1:3])


block_model = BlockSeason(blocks)
for v in (1e-2, 1e-6, 1e-10):
    print(f"block season: variances {v:g}: log L {block_model.loglike([v, v, v]):.1f}")

y = np.empty(n)
y[0] = 3.0
for s in range(1, n):
    y[s] = 19.0 - 0.9 * y[s - 1]
lag_model = UnobservedComponents(y[1:], level="local level", exog=y[:-1, None])
lag_model.ssm.initialize_diffuse()
for v in (1e-2, 1e-6, 1e-10):
    print(f"dependent lag: variances {v:g}: log L {lag_model.loglike([v, v, -0.9]):.1f}")

frequency = 2.0 * np.pi / 8.5
wave = 10.0 + 3.0 * np.cos(frequency * t) + 2.0 * np.sin(frequency * t)
cycle_model = UnobservedComponents(
    wave, level="local level", cycle=True, stochastic_cycle=False, damped_cycle=False
)
cycle_model.ssm.initialize_diffuse()
for v in (1e-2, 1e-6, 1e-10):
    print(f"undamped cycle: variances {v:g}: log L {cycle_model.loglike([v, v, frequency]):.1f}")
