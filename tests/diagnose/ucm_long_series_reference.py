#!/usr/bin/env python3
"""The long series of the UCM family's test on long series and its reference fit.

Writes tests/data/diagnose/long_monthly.csv: 10,800 monthly values of a random-walk level
(standard deviation 0.05 a step) with a fixed seasonal pattern (2 sin(2 pi m / 12)) and white
noise (standard deviation 0.5), seeded. Then fits the model the family chooses for it (irregular,
local level, trigonometric season of 12 with its variance held at zero) by statsmodels'
UnobservedComponents with exact diffuse initialisation, from several starts, and prints its
variances and the engine's Schwarz criterion (statsmodels counts -0.5 log 2 pi for every
observation, the engine's diffuse likelihood for the observations less the d = 12 diffuse
elements: log L = llf + 0.5 d log 2 pi; Schwarz -2 log L + k log(n - d), k = 2).
Run with /usr/bin/python3 (statsmodels 0.13).
"""
import math
import os
import random
import warnings

import numpy as np
import statsmodels.api as sm

warnings.simplefilter("ignore")
root = __file__.rsplit("/tests/", 1)[0]
path = os.path.join(root, "tests/data/diagnose/long_monthly.csv")

rng = random.Random(20261218)
level, values = 100.0, []
for t in range(10800):
    level += rng.gauss(0.0, 0.05)
    values.append(round(level + 2.0 * math.sin(2.0 * math.pi * (t % 12) / 12) + rng.gauss(0.0, 0.5), 4))
with open(path, "w") as f:
    f.write("sales\n")
    for v in values:
        f.write("%s\n" % v)

y = np.asarray(values)
model = sm.tsa.UnobservedComponents(y, level=True, stochastic_level=True, irregular=True,
                                    freq_seasonal=[{"period": 12}],
                                    stochastic_freq_seasonal=[False], use_exact_diffuse=True)
best = None
for scale in (1.0, 0.1, 10.0):
    res = model.fit(start_params=np.asarray(model.start_params) * scale, method="bfgs",
                    maxiter=2000, gtol=1e-10, disp=False)
    if best is None or res.llf > best.llf:
        best = res
d = 12
loglik = best.llf + 0.5 * d * math.log(2 * math.pi)
print("params (irregular, level)", [f"{p:.10g}" for p in best.params])
print(f"engine log likelihood {loglik:.10f}  schwarz {-2 * loglik + 2 * math.log(len(y) - d):.8f}")
