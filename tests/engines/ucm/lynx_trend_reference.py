#!/usr/bin/env python3
"""Reference maximum likelihood of the lynx trappings (examples/data/lynx.csv, not logged) with an
irregular, a level and a slope: statsmodels' local linear trend with the exact diffuse
initialisation of both states, Nelder-Mead from several starts, each polished by BFGS.
Run from the repository's root: /usr/bin/python3 tests/engines/ucm/lynx_trend_reference.py
Printed (statsmodels 0.13.5), variances irregular, level, slope, then the log likelihood, which
leaves out the 2 observations the diffuse elements take (the model's loglikelihood_burn is 2),
as the engine's diffuse likelihood does, so the two compare directly:
  best   [~0 1.421538e+06 ~0] -954.650808101
  other  [~0 5.190653e+05 8.446316e+05] -963.225845856
The other maximum lies where the irregular variance goes to 0 with the level and slope large;
a profiled search (the irregular's variance the scale) converges on that ridge.
"""
import csv
import warnings

import numpy as np
import statsmodels.api as sm

warnings.simplefilter("ignore")

y = np.array([float(r["trappings"]) for r in csv.DictReader(open("examples/data/lynx.csv"))])
model = sm.tsa.UnobservedComponents(y, level="local linear trend")
model.ssm.initialize_diffuse()
fits = []
for start in ([1e5, 1e5, 1e5], [1, 1e6, 1], [1e6, 1e5, 1e4], [1, 5e5, 8e5], [1e4, 1e6, 1e3]):
    res = model.fit(start_params=start, method="nm", maxiter=5000, disp=False)
    res = model.fit(start_params=res.params, maxiter=2000, disp=False)
    fits.append(res)
    print(start, res.params, res.llf)
best = max(fits, key=lambda r: r.llf)
print("best", best.params, best.llf)
