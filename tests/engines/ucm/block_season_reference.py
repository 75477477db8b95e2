#!/usr/bin/env python3
"""Reference maximum likelihood of a model with irregular, level, slope and a quarterly block
season (examples/specs/airline_ucm_block.xml) for three series: a state space model written out
in statsmodels' MLEModel with the exact diffuse initialisation of all five states (level, slope
and the three states of a dummy season of four blocks). The season's transition moves the blocks
on at time t (to t + 1) when (2 + t) mod 3 == 0, t counted from 0, and keeps them otherwise; its
disturbance (variance q on the first season state) enters at every step. Nelder-Mead from
several starts, each polished by BFGS; the best fit is printed with its log likelihood, and that
likelihood plus 2.5 log(2 pi): statsmodels counts -0.5 log 2 pi for every observation, the
engine's diffuse likelihood leaves it out for the 5 diffuse elements.
Run from the repository's root: /usr/bin/python3 tests/engines/ucm/block_season_reference.py
Printed (statsmodels 0.13.5), variances irregular, level, slope, season, then the two
likelihoods:
  log passengers [5.3250e-03 1.7498e-04 1.8e-09 1.2927e-05] 136.792504159 141.387196825
  passengers     [2.0e-09 6.068675e+02 8.4e-13 5.696820] -660.425385786 -655.830693120
  driver deaths  [3.753613e+04 1.435241e+03 6.2e-11 8.2e-10] -1284.585292710 -1279.990600044
  co2            [2.37e-11 1.23e-09 8.04896153e-01 8.0e-15] -619.916578840 -615.321886174
  log passengers c=0.001 [5.3250e-03 1.7498e-04 1.8e-09 1.2927e-05] 136.792504159 141.387196825
  log passengers c=1e+06 [5.3250e-03 1.7498e-04 1.8e-09 1.2927e-05] 136.792504159 141.387196825
The log passengers' other maximum, which a search from the engine's start values (0.0152,
0.0057, 0.0057, 0.0019) climbs towards:
[~0 6.9826e-03 ~0 ~0] 134.914215785, 139.508908451 with the constant.
The passengers in thousands and in millionths (c = 1e-3, 1e6): the log series is shifted by
log c, which the diffuse level takes up, so the maxima and their likelihoods are the same (on
the passengers' own scale the likelihood differs by the log transform's Jacobian, n log c).
"""
import csv
import warnings

import numpy as np
from statsmodels.tsa.statespace.mlemodel import MLEModel

warnings.simplefilter("ignore")


def series(name, column):
    rows = csv.DictReader(open("examples/data/" + name))
    return np.array([float(r[column]) for r in rows if r[column] not in ("", ".")])


class BlockSeason(MLEModel):
    def __init__(self, y, blocks=4, size=3, offset=2):
        m = 2 + blocks - 1
        super().__init__(y, k_states=m, k_posdef=m, initialization="diffuse")
        n = len(y)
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
        return np.ones(4)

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


def fit(label, y):
    model = BlockSeason(y)
    v = np.var(np.diff(y))
    best = None
    for shares in ([1, 0.1, 0.01, 0.1], [0.8, 0.3, 0.3, 0.1], [0.01, 1, 0.001, 0.1],
                   [1, 0.01, 0.0001, 0.001], [0.1, 1, 0.01, 0.01]):
        res = model.fit(start_params=v * np.array(shares), method="nm", maxiter=5000, disp=False)
        res = model.fit(start_params=res.params, maxiter=2000, disp=False)
        if best is None or res.llf > best.llf:
            best = res
    print(label, best.params, best.llf, best.llf + 2.5 * np.log(2 * np.pi))


fit("log passengers", np.log(series("airline.csv", "passengers")))
for c in (1e-3, 1e6):
    fit("log passengers c=%g" % c, np.log(c * series("airline.csv", "passengers")))
fit("passengers", series("airline.csv", "passengers"))
fit("driver deaths", series("ukdriverdeaths.csv", "deaths")[:192])
fit("co2", series("co2.csv", "co2"))
