#!/usr/bin/env python3
"""Reference log likelihoods of models with several diffuse elements whose irregular variance
goes to zero (statsmodels 0.13.5, exact diffuse initialisation; llf as statsmodels prints it,
counting -0.5 log 2 pi for every observation):
- the UK driver deaths of 1969-1984 (unlogged) with level (variance 40269.3), slope and a
  quarterly block season of four blocks of three months (both variances 0), the model of
  block_season_reference.py written out in MLEModel;
- the airline passengers (unlogged) with level (606.9), slope (0) and a dummy or trigonometric
  season of length 12 (5.7), statsmodels' UnobservedComponents.
A 60-digit Kalman filter with the diffuse states at variance 1e40 checks two of the values.
Run from the repository's root: /usr/bin/python3 tests/engines/ucm/near_zero_irregular_reference.py
Printed:
  block 1.0 -1289.2407162893533
  block 0.1 -1289.241604972658
  block 0.01 -1289.2416938597985
  block 0.001 -1289.241702748701
  block 0.0001 -1289.241703637593
  block 1e-05 -1289.2417037264822
    60-digit filter -1289.24170372648
  block 1e-06 -1289.2417037353712
  block 1e-07 -1289.2417037362602
  block 1e-08 -1289.241703736349
  block 0.0 -1289.2417037363589
  dummy 1.0 -606.0840923640258
  dummy 0.1 -605.9612022989027
  dummy 0.01 -605.9488934099794
  dummy 0.001 -605.9476623218447
  dummy 0.0001 -605.9475392110385
  dummy 1e-05 -605.9475268999379
    60-digit filter -605.947526899938
  dummy 1e-06 -605.9475256688277
  dummy 1e-07 -605.9475255457166
  dummy 1e-08 -605.9475255334055
  dummy 0.0 -605.9475255320376
  trig 1.0 -642.4180249752076
  trig 0.1 -642.3421139384674
  trig 0.01 -642.3345149471895
  trig 0.001 -642.3337549690575
  trig 0.0001 -642.333678970454
  trig 1e-05 -642.3336713705859
  trig 1e-06 -642.3336706105989
  trig 1e-07 -642.3336705346003
  trig 1e-08 -642.3336705270003
  trig 0.0 -642.3336705261559
"""
import csv
import warnings

import mpmath as mp
import numpy as np
import statsmodels.api as sm
from statsmodels.tsa.statespace.mlemodel import MLEModel

warnings.simplefilter("ignore")


def series(name, column):
    rows = csv.DictReader(open("examples/data/" + name))
    return np.array([float(r[column]) for r in rows if r[column] not in ("", ".")])


class BlockSeason(MLEModel):
    """Level, slope and a block season; the blocks move on at t (to t + 1) when
    (offset + t) mod size == 0, t counted from 0."""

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

    def update(self, params, **kwargs):
        params = super().update(params, **kwargs)
        self["obs_cov", 0, 0] = params[0]
        Q = np.zeros((self.k_states, self.k_states))
        Q[0, 0], Q[1, 1], Q[2, 2] = params[1], params[2], params[3]
        self["state_cov"] = Q


def kappa_llf(res, kappa=mp.mpf(10) ** 40):
    """llf + 0.5 d log kappa of a 60-digit Kalman filter over the model's own (time-varying)
    matrices with every state diffuse at variance kappa."""
    mp.mp.dps = 60
    ssm = res.model.ssm
    k = ssm.k_states
    x = mp.matrix(k, 1)
    P = mp.eye(k) * kappa
    ll = mp.mpf(0)
    y = ssm.endog[0]
    for t in range(len(y)):
        Z = mp.matrix(ssm["design", :, :, t] if ssm["design"].ndim == 3 else ssm["design"])
        H = mp.mpf(float(ssm["obs_cov"][0, 0] if ssm["obs_cov"].ndim == 2
                         else ssm["obs_cov"][0, 0, t]))
        F = (Z * P * Z.T)[0] + H
        v = mp.mpf(float(y[t])) - (Z * x)[0]
        ll += -0.5 * mp.log(2 * mp.pi) - 0.5 * mp.log(F) - 0.5 * v * v / F
        K = P * Z.T / F
        x = x + K * v
        P = P - K * K.T * F
        Tm = mp.matrix(ssm["transition", :, :, t] if ssm["transition"].ndim == 3
                       else ssm["transition"])
        R = mp.matrix(ssm["selection"] if ssm["selection"].ndim == 2
                      else ssm["selection", :, :, t])
        Qm = mp.matrix(ssm["state_cov"] if ssm["state_cov"].ndim == 2
                       else ssm["state_cov", :, :, t])
        x, P = Tm * x, Tm * P * Tm.T + R * Qm * R.T
    return ll + 0.5 * k * mp.log(kappa)


irregular = [1.0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 0.0]
block = BlockSeason(series("ukdriverdeaths.csv", "deaths")[:192])
for h in irregular:
    res = block.smooth([h, 40269.3, 0.0, 0.0])
    print("block", h, repr(res.llf))
    if h == 1e-5:
        print("  60-digit filter", mp.nstr(kappa_llf(res), 15))
air = series("airline.csv", "passengers")
for kind in ("dummy", "trig"):
    if kind == "dummy":
        m = sm.tsa.UnobservedComponents(air, level="local linear trend", seasonal=12,
                                        use_exact_diffuse=True)
    else:
        m = sm.tsa.UnobservedComponents(air, level="local linear trend",
                                        freq_seasonal=[{"period": 12}], use_exact_diffuse=True)
    for h in irregular:
        res = m.smooth([h, 606.9, 0.0, 5.7])
        print(kind, h, repr(res.llf))
        if h == 1e-5 and kind == "dummy":
            print("  60-digit filter", mp.nstr(kappa_llf(res), 15))
