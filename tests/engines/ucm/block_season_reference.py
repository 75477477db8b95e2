#!/usr/bin/env python3
"""Reference maximum likelihood of the log airline passengers with irregular, level, slope and a
quarterly block season (examples/specs/airline_ucm_block.xml): a state space model written out
in statsmodels' MLEModel with the exact diffuse initialisation of all five states (level,
slope and the three states of a dummy season of four blocks). The season's transition moves
the blocks on at time t (to t + 1) when (2 + t) mod 3 == 0, t counted from 0, and keeps them
otherwise; its disturbance (variance q on the first season state) enters at every step.
Nelder-Mead from several starts, each polished by BFGS. The likelihood has two maxima:
  136.79250519910988 at irregular 5.3236e-03, level 1.7504e-04, slope ~2e-09, season 1.2923e-05
  134.91421578502536 at irregular ~0, level 6.9826e-03, slope ~0, season ~0
statsmodels counts -0.5 log 2 pi for every observation; the engine's diffuse likelihood leaves
it out for the 5 diffuse elements: 136.79250519910988 + 2.5 log(2 pi) = 141.38720.
Run from the repository's root: /usr/bin/python3 tests/engines/ucm/block_season_reference.py
"""
import csv
import warnings

import numpy as np
from statsmodels.tsa.statespace.mlemodel import MLEModel

warnings.simplefilter("ignore")
rows = csv.DictReader(open("examples/data/airline.csv"))
y = np.log(np.array([float(r["passengers"]) for r in rows]))
n = len(y)


class BlockSeason(MLEModel):
    def __init__(self, y, blocks=4, size=3, offset=2):
        m = 2 + blocks - 1
        super().__init__(y, k_states=m, k_posdef=m, initialization="diffuse")
        T = np.zeros((m, m, n))
        for t in range(n):
            T[0, 0, t] = T[0, 1, t] = T[1, 1, t] = 1.0
            if (offset + t) % size == 0:
                T[2, 2:, t] = -1.0
                for j in range(1, blocks - 1):
                    T[2 + j, 1 + j, t] = 1.0
            else:
                for j in range(blocks - 1):
                    T[2 + j, 2 + j, t] = 1.0
        self["transition"] = T
        Z = np.zeros((1, m))
        Z[0, 0] = Z[0, 2] = 1.0
        self["design"] = Z
        self["selection"] = np.eye(m)

    @property
    def start_params(self):
        return np.array([0.01, 0.001, 0.0001, 0.001])

    def transform_params(self, p):
        return p ** 2

    def untransform_params(self, p):
        return np.sqrt(np.abs(p))

    def update(self, params, **kwargs):
        params = super().update(params, **kwargs)
        self["obs_cov", 0, 0] = params[0]
        Q = np.zeros((self.k_states, self.k_states))
        Q[0, 0], Q[1, 1], Q[2, 2] = params[1], params[2], params[3]
        self["state_cov"] = Q


model = BlockSeason(y)
for start in ([0.01, 0.001, 0.0001, 0.001], [0.0152, 0.0057, 0.0057, 0.0019],
              [1e-4, 1e-3, 1e-5, 1e-3], [1e-3, 1e-4, 1e-6, 1e-5]):
    res = model.fit(start_params=start, method="nm", maxiter=5000, disp=False)
    res = model.fit(start_params=res.params, maxiter=2000, disp=False)
    print(start, "->", res.params, res.llf, res.llf + 2.5 * np.log(2 * np.pi))
