#!/usr/bin/env python3
"""Reference forecasts for the UCM forecast tests: statsmodels' UnobservedComponents with exact
diffuse initialisation at given parameter values; get_forecast(24) gives the forecasts and their
standard errors at leads 1 to 24, smoothed_state the smoothed level."""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"


def column(name, index=1):
    return pd.read_csv(data + name).iloc[:, index].values.astype(float)


nile = column("nile.csv")
res = sm.tsa.UnobservedComponents(nile, "llevel", use_exact_diffuse=True).smooth([15099.0, 1469.1])
fc = res.get_forecast(24)
print("Nile local level at (15099, 1469.1)")
print("  forecast", f"{fc.predicted_mean[0]:.12g}")
print("  se leads 1, 12, 24", [f"{fc.se_mean[i]:.12g}" for i in (0, 11, 23)])
print("  smoothed level t = 0, 27, 99", [f"{res.smoothed_state[0, t]:.12g}" for t in (0, 27, 99)])
print("  its variance", [f"{res.smoothed_state_cov[0, 0, t]:.12g}" for t in (0, 27, 99)])

air = np.log(column("airline.csv"))
res = sm.tsa.UnobservedComponents(air, "lltrend", freq_seasonal=[{"period": 12}],
                                  use_exact_diffuse=True).smooth([1.3e-4, 7e-4, 1e-6, 6.4e-5])
fc = res.get_forecast(24)
print("log airline BSM at (1.3e-4, 7e-4, 1e-6, 6.4e-5)")
print("  forecast leads 1, 12, 24", [f"{fc.predicted_mean[i]:.12g}" for i in (0, 11, 23)])
print("  se leads 1, 12, 24", [f"{fc.se_mean[i]:.12g}" for i in (0, 11, 23)])
