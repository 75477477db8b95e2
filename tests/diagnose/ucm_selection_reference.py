#!/usr/bin/env python3
"""Reference fits for the UCM family's choices: statsmodels' UnobservedComponents with exact
diffuse initialisation, fitted by BFGS from several starts. statsmodels counts -0.5 log 2 pi
for every observation, the engine's diffuse likelihood for the observations less the d diffuse
elements, so the engine's log likelihood is llf + 0.5 d log 2 pi. The Schwarz criterion is
-2 log L + k log(n - d) with k the estimated variances.
"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"


def column(name, index=1):
    return pd.read_csv(data + name).iloc[:, index].values.astype(float)


def best_fit(model):
    best = None
    for scale in (1.0, 0.1, 10.0):
        start = np.asarray(model.start_params, float) * scale
        res = model.fit(start_params=start, method="bfgs", maxiter=2000, gtol=1e-10, disp=False)
        if best is None or res.llf > best.llf:
            best = res
    return best


def show(label, model, diffuse):
    res = best_fit(model)
    k = len(res.params)
    loglik = res.llf + 0.5 * diffuse * np.log(2 * np.pi)
    n = model.nobs
    print(label)
    print("  params", [f"{p:.10g}" for p in res.params])
    print(f"  engine log likelihood {loglik:.10f}  schwarz {-2 * loglik + k * np.log(n - diffuse):.8f}")


nile = column("nile.csv")
show("Nile: irregular and local level", sm.tsa.UnobservedComponents(
    nile, "llevel", use_exact_diffuse=True), 1)
show("Nile: irregular and a fixed level (the level variance held at zero)",
     sm.tsa.UnobservedComponents(nile, "fixed intercept", use_exact_diffuse=True), 1)
air = np.log(column("airline.csv"))
show("log airline: irregular, local level, fixed slope, trigonometric season",
     sm.tsa.UnobservedComponents(air, level=True, stochastic_level=True, trend=True,
                                 stochastic_trend=False, irregular=True,
                                 freq_seasonal=[{"period": 12}], use_exact_diffuse=True), 13)
lynx = column("lynx.csv")
show("lynx: irregular and a fixed level (the cycles go with the slope)",
     sm.tsa.UnobservedComponents(lynx, "fixed intercept", use_exact_diffuse=True), 1)
show("lynx: irregular, fixed level and a damped stochastic cycle (the model the rules drop)",
     sm.tsa.UnobservedComponents(lynx, "fixed intercept", cycle=True, stochastic_cycle=True,
                                 damped_cycle=True, use_exact_diffuse=True), 1)
gas = np.log(column("ukgas.csv"))
show("log ukgas: irregular, fixed level and slope, trigonometric season",
     sm.tsa.UnobservedComponents(gas, level=True, stochastic_level=False, trend=True,
                                 stochastic_trend=False, irregular=True,
                                 freq_seasonal=[{"period": 4}], use_exact_diffuse=True), 5)
show("log ukgas: irregular, local linear trend, trigonometric season (the first fit)",
     sm.tsa.UnobservedComponents(gas, "local linear trend", freq_seasonal=[{"period": 4}],
                                 use_exact_diffuse=True), 5)
# The variances fixed at zero that the Schwarz criterion frees again.
show("lynx: irregular and local level (the level freed again)",
     sm.tsa.UnobservedComponents(lynx, "llevel", use_exact_diffuse=True), 1)
show("log ukgas: irregular, fixed level, stochastic slope, trigonometric season (the slope freed)",
     sm.tsa.UnobservedComponents(gas, level=True, stochastic_level=False, trend=True,
                                 stochastic_trend=True, irregular=True,
                                 freq_seasonal=[{"period": 4}], use_exact_diffuse=True), 5)
huron = column("lakehuron.csv")
show("Lake Huron: irregular and local level (the level freed again)",
     sm.tsa.UnobservedComponents(huron, "llevel", use_exact_diffuse=True), 1)
show("Lake Huron: irregular and a fixed level (the level variance held at zero)",
     sm.tsa.UnobservedComponents(huron, "fixed intercept", use_exact_diffuse=True), 1)
