#!/usr/bin/env python3
"""A local linear trend series and statsmodels' maximum of its diffuse likelihood.

Writes tests/data/ssm_local_trend.csv (300 values: level and slope random walks from 0 and 2,
variances 0.25 and 1e-6, noise variance 1; numpy's default generator, seed 20261229) and prints
the maximum of the exact diffuse likelihood of the local linear trend with noise, found from
several starts by two optimizers, with the gradient there. Run: /usr/bin/python3 this file.
"""
import os

import numpy as np
import statsmodels.api as sm
from scipy.optimize import minimize

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "..", "data", "ssm_local_trend.csv")

n = 300
rng = np.random.default_rng(20261229)
noise, level_shocks, slope_shocks = rng.normal(0, 1.0, n), rng.normal(0, 0.5, n), rng.normal(0, 1e-3, n)
level, slope, y = 0.0, 2.0, np.empty(n)
for t in range(n):
    y[t] = level + noise[t]
    level, slope = level + slope + level_shocks[t], slope + slope_shocks[t]
with open(path, "w") as out:
    out.write("t,y\n")
    for t, value in enumerate(y, start=1):
        out.write(f"{t},{value:.10f}\n")
y = np.loadtxt(path, delimiter=",", skiprows=1)[:, 1]

model = sm.tsa.UnobservedComponents(y, level="local linear trend", use_exact_diffuse=True)
# Maximize over the log variances (the slope variance is four orders below the others), from
# several starts: by the simplex, then by BFGS to a gradient near 0.
best = None
for start in ([1.0, 0.1, 1e-3], [0.5, 0.5, 0.5], [2.0, 0.01, 1e-5]):
    fit = minimize(lambda p: -model.loglike(np.exp(p)), np.log(start), method="Nelder-Mead",
                   options={"xatol": 1e-12, "fatol": 1e-13, "maxiter": 40000})
    fit = minimize(lambda p: -model.loglike(np.exp(p)), fit.x, method="BFGS",
                   options={"gtol": 1e-10})
    if best is None or -fit.fun > -best.fun:
        best = fit
params = np.exp(best.x)
print("irregular, level, slope variances:", repr(params.tolist()))
print("diffuse log likelihood:", repr(model.loglike(params)))
print("gradient:", model.score(params).tolist())
print("variance of y:", y.var(), " of its changes:", np.diff(y).var())
