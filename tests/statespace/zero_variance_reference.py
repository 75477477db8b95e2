#!/usr/bin/env python3
"""Reference values for models whose observations have no noise, so that an observation of zero
prediction error variance fixes diffuse states exactly (statsmodels 0.13.5, exact diffuse
initialisation; a 50-digit Kalman filter with the diffuse states at variance 1e40 as a check of
the likelihoods). statsmodels counts -0.5 log 2 pi for every observation, the filter for the
observations less the diffuse elements; the tests add 0.5 b log 2 pi.
"""
import warnings

import mpmath as mp
import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.mlemodel import MLEModel

from kappa_filter import kappa_filter

warnings.simplefilter("ignore")
np.set_printoptions(precision=15)
nile = pd.read_csv(__file__.rsplit("/tests/", 1)[0] + "/examples/data/nile.csv").iloc[:, 1].values
nile = nile.astype(float)


# 1. Local level without an irregular on the Nile, level variance 1469.1.
m = sm.tsa.UnobservedComponents(nile, "random walk", use_exact_diffuse=True)
r = m.smooth([1469.1])
print("Nile level, no irregular: llf", repr(r.llf))
d = np.diff(nile)
print("  closed form", repr(-0.5 * len(nile) * np.log(2 * np.pi)
                           - 0.5 * np.sum(np.log(1469.1) + d * d / 1469.1)))
print("  predicted level and variance at t = 1, 2:", r.predicted_state[0, 1:3],
      r.predicted_state_cov[0, 0, 1:3])

# 2. Level and slope without an irregular and without a level disturbance (an integrated random
# walk, slope variance 30): the first two observations fix the level and the slope.
m = sm.tsa.UnobservedComponents(nile, level=True, trend=True, stochastic_level=False,
                                stochastic_trend=True, irregular=False, use_exact_diffuse=True)
r = m.smooth([30.0])
print("Nile smooth trend (slope 30), no irregular: llf", repr(r.llf))
d2 = np.diff(nile, 2)
print("  closed form", repr(-0.5 * len(nile) * np.log(2 * np.pi)
                           - 0.5 * np.sum(np.log(30.0) + d2 * d2 / 30.0)))
for t in (0, 1, 2, 50, 99):
    print(f"  t={t} smoothed level {r.smoothed_state[0, t]!r} slope {r.smoothed_state[1, t]!r}"
          f" slope variance {r.smoothed_state_cov[1, 1, t]!r}")

# 3. Level and slope without an irregular, level variance 1000, slope variance 30.
m = sm.tsa.UnobservedComponents(nile, level=True, trend=True, stochastic_level=True,
                                stochastic_trend=True, irregular=False, use_exact_diffuse=True)
r = m.smooth([1000.0, 30.0])
print("Nile level and slope (1000, 30), no irregular: llf", repr(r.llf))
for t in (0, 1, 2, 50, 99):
    print(f"  t={t} smoothed level {r.smoothed_state[0, t]!r} slope {r.smoothed_state[1, t]!r}"
          f" slope variance {r.smoothed_state_cov[1, 1, t]!r}")
ys = [[v] for v in nile]
print("  by the kappa filter", mp.nstr(kappa_filter(
    ys, mp.matrix([[1, 1], [0, 1]]), mp.matrix([[1, 0]]), mp.diag([1000, 30]), [0], [0, 1]), 17))

# 4. A common level seen by two series, the first with noise 9000, the second exactly; level
# variance 1400. At every time the second series fixes the level the first one has informed.
second = nile + 80.0 * np.sin(0.7 * np.arange(len(nile)))
Y = np.column_stack([nile, second])
mod = MLEModel(Y, k_states=1, k_posdef=1, initialization="diffuse")
mod["design"] = np.array([[1.0], [1.0]])
mod["transition"] = np.array([[1.0]])
mod["selection"] = np.array([[1.0]])
mod["state_cov"] = np.array([[1400.0]])
mod["obs_cov"] = np.diag([9000.0, 0.0])
r = mod.smooth([])
print("common level (9000, 0; 1400): llf", repr(r.llf))
print("  by the kappa filter", mp.nstr(kappa_filter(
    [list(row) for row in Y], mp.matrix([[1]]), mp.matrix([[1], [1]]), mp.matrix([[1400]]),
    [9000, 0], [0]), 17))
for t in (0, 1, 50, 99):
    print(f"  t={t} smoothed level {r.smoothed_state[0, t]!r}")

# 5. The same series twice, both exact, after the first one noisy: the duplicate carries nothing
# (statsmodels counts no density for it), so the likelihood is that of model 1 plus nothing.
Y3 = np.column_stack([nile, nile])
mod = MLEModel(Y3, k_states=1, k_posdef=1, initialization="diffuse")
mod["design"] = np.array([[1.0], [1.0]])
mod["transition"] = np.array([[1.0]])
mod["selection"] = np.array([[1.0]])
mod["state_cov"] = np.array([[1469.1]])
mod["obs_cov"] = np.diag([0.0, 0.0])
print("Nile twice, no irregular: llf", repr(mod.smooth([]).llf))

# 6. mu' = mu + 1.5 nu, nu' = nu + zeta (variance 500), seen with noise 9000 and exactly, the
# exact series missing at t = 0: at t = 1 it fixes a combination of mu and nu that the noisy
# series has informed twice (the 60-digit filter only; statsmodels' univariate filter agrees).
Y6 = np.column_stack([nile, second])
Y6[0, 1] = np.nan
mod = MLEModel(Y6, k_states=2, k_posdef=2, initialization="diffuse")
mod["design"] = np.array([[1.0, 0.0], [1.0, 0.0]])
mod["transition"] = np.array([[1.0, 1.5], [0.0, 1.0]])
mod["selection"] = np.eye(2)
mod["state_cov"] = np.diag([0.0, 500.0])
mod["obs_cov"] = np.diag([9000.0, 0.0])
r = mod.smooth([])
print("scaled slope, two series (9000, 0; 500): llf", repr(r.llf))
for t in (0, 1, 50):
    print(f"  t={t} smoothed level {r.smoothed_state[0, t]!r} slope {r.smoothed_state[1, t]!r}"
          f" level variance {r.smoothed_state_cov[0, 0, t]!r}"
          f" slope variance {r.smoothed_state_cov[1, 1, t]!r}")
print("  by the kappa filter", mp.nstr(kappa_filter(
    [list(row) for row in Y6], mp.matrix([[1, mp.mpf("1.5")], [0, 1]]),
    mp.matrix([[1, 0], [1, 0]]), mp.diag([0, 500]), [9000, 0], [0, 1]), 17))
