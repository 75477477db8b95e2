#!/usr/bin/env python3
"""Reference decomposition sums for the UCM forecast tests: statsmodels' UnobservedComponents
with exact diffuse initialisation at given parameter values, on the log UK driver deaths
(1969-1984) with the seat-belt law as a regressor kept in the state (mle_regression=False),
a level, a slope, a trigonometric monthly season and a damped stochastic cycle, with twelve
missing observations appended as the lead (the law stays in force). The damped cycle starts
from its stationary distribution, the other states diffuse, as the engine starts them. Each sum is w' a with
w the loadings of its states; its variance is w' P w with the full smoothed (or one-step
predicted) state covariance, cross-covariances included.
Run: /usr/bin/python3 tests/engines/ucm/decomposition_reference.py"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.initialization import Initialization

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"
frame = pd.read_csv(data + "ukdriverdeaths.csv").iloc[:192]
y = np.concatenate([np.log(frame["deaths"].values.astype(float)), np.full(12, np.nan)])
law = np.concatenate([frame["law"].values.astype(float), np.ones(12)])
model = sm.tsa.UnobservedComponents(y, "lltrend", freq_seasonal=[{"period": 12}], cycle=True,
                                    damped_cycle=True, stochastic_cycle=True, exog=law,
                                    mle_regression=False, use_exact_diffuse=True)
names = model.state_names
cycle = names.index("cycle")
init = Initialization(model.k_states)
init.set((0, cycle), "diffuse")
init.set((cycle, cycle + 2), "stationary")
init.set((cycle + 2, model.k_states), "diffuse")
model.ssm.initialization = init
# sigma2 irregular, level, slope, season, cycle disturbance; cycle frequency; damping.
res = model.smooth([2e-3, 5e-4, 1e-6, 1e-5, 1e-4, 2 * np.pi / 40, 0.9])
level, beta = names.index("level"), names.index("beta.x1")
season = [names.index(f"freq_seasonal.{2 * j}") for j in range(6)]


def weights(t, k):
    w = np.zeros(len(names))
    w[level] = 1.0
    if k >= 1:
        w[beta] = law[t]
    if k >= 2:
        w[cycle] = 1.0
    if k >= 3:
        w[season] = 1.0
    return w


for label, state, cov in (("smoothed", res.smoothed_state, res.smoothed_state_cov),
                          ("predicted", res.predicted_state, res.predicted_state_cov)):
    print(label, "(t: mean, variance for trend, +regression, +cycle, all but irregular)")
    for t in (30, 100, 191, 192, 203):
        row = []
        for k in range(4):
            w = weights(t, k)
            row += [f"{w @ state[:, t]:.12g}", f"{w @ cov[:, :, t] @ w:.12g}"]
        print(f"  {t}:", ", ".join(row))
# The cycle's smoothed variance alone (its disturbance variance 1e-4, damping 0.9).
print("cycle smoothed variance at 100", f"{res.smoothed_state_cov[cycle, cycle, 100]:.12g}")
