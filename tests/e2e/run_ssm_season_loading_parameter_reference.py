# References for run_ssm_season_loading_parameter_test.cpp (run from anywhere with the system
# python3): the model in statsmodels, independently of the system's filter. The log airline
# passengers as a local linear trend (level and slope variances 0.0007 and 1e-7), a monthly
# trigonometric season (harmonics 1 to 6, the sixth a single state with T = -1, each state's
# disturbance variance 2e-5) loaded by 1 + b x with x = 1 from January 1953 on, and white noise
# of variance 0.0003 (the variances times the square of the data's unit); an exact diffuse start
# of all 13 states. The loading moves only after the diffuse phase, so the likelihood has a
# regular maximum in b. Prints, for the units 1 and 1e-3, the log likelihood's derivative in b at
# b = 0.8 (central differences, h = 1e-5), its maximum and the standard error there from the
# second derivative (central differences, h = 1e-4).
import pathlib

import numpy as np
import pandas as pd
from scipy.optimize import minimize_scalar
from statsmodels.tsa.statespace.mlemodel import MLEModel

data = pd.read_csv(pathlib.Path(__file__).resolve().parents[2] / "examples/data/airline_log.csv",
                   parse_dates=["date"])
y = data["logair"].to_numpy(float)
x = (data["date"] >= "1953-01-01").to_numpy(float)


class SeasonLoading(MLEModel):
    def __init__(self, y, unit):
        super().__init__(y, k_states=13, k_posdef=13, initialization="diffuse")
        T = np.zeros((13, 13))
        T[0, 0] = T[0, 1] = T[1, 1] = 1.0
        self.harmonics = []
        o = 2
        for j in range(1, 7):
            self.harmonics.append(o)
            if j == 6:
                T[o, o] = -1.0
                o += 1
            else:
                c, s = np.cos(2 * np.pi * j / 12), np.sin(2 * np.pi * j / 12)
                T[o:o + 2, o:o + 2] = [[c, s], [-s, c]]
                o += 2
        self["transition"] = T
        self["selection"] = np.eye(13)
        self["state_cov"] = np.diag([0.0007, 1e-7] + [2e-5] * 11) * unit**2
        self["obs_cov"] = np.array([[0.0003 * unit**2]])

    def update(self, params, **kw):
        Z = np.zeros((1, 13, self.nobs))
        Z[0, 0, :] = 1.0
        for first in self.harmonics:
            Z[0, first, :] = 1.0 + params[0] * x
        self["design"] = Z


for unit in (1.0, 1e-3):
    m = SeasonLoading(y * unit, unit)
    ll = lambda b: m.loglike([b])
    h = 1e-5
    print(f"unit {unit}: dloglik/db at 0.8 {(ll(0.8 + h) - ll(0.8 - h)) / (2 * h):.8f}")
    best = minimize_scalar(lambda b: -ll(b), bounds=(-0.9, 3), method="bounded",
                           options={"xatol": 1e-12})
    b, h = best.x, 1e-4
    curvature = (ll(b + h) - 2 * ll(b) + ll(b - h)) / h**2
    print(f"  argmax b {b:.10f}, standard error {1 / np.sqrt(-curvature):.8f}")
