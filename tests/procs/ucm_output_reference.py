#!/usr/bin/env python3
"""References of tests/procs/ucm_output_test.cpp: the local level model of the Nile series at
the values statsmodels estimates (irregular 15099, level 1469.1), exact diffuse start. The
one-step-ahead prediction errors after the diffuse first point, their CUSUM (Brown, Durbin and
Evans: cumulative sum of e / s, s the sample standard deviation) and CUSUM of squares, their
autocorrelations (statsmodels acf) and Ljung-Box probabilities with one parameter, and the
forecasts with their standard errors. Run: /usr/bin/python3 tests/procs/ucm_output_reference.py"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.stats.diagnostic import acorr_ljungbox
from statsmodels.tsa.stattools import acf

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"
nile = pd.read_csv(data + "nile.csv").iloc[:, 1].values.astype(float)
res = sm.tsa.UnobservedComponents(nile, "llevel", use_exact_diffuse=True).smooth([15099.0, 1469.1])
e = res.forecasts_error[0][1:]
fmt = lambda v: ", ".join("%.12g" % a for a in v)
print("errors[0:3]", fmt(e[:3]), "errors[-1]", "%.12g" % e[-1])
w = np.cumsum(e / e.std(ddof=1))
s = np.cumsum(e ** 2) / np.sum(e ** 2)
print("cusum at 10, 50, end", fmt([w[9], w[49], w[-1]]))
print("cusumsq at 10, 50", fmt([s[9], s[49]]))
print("acf 1..3", fmt(acf(e, nlags=3, fft=False)[1:]))
lb = acorr_ljungbox(e, lags=3, model_df=1, return_df=True)
print("ljung-box p 2..3", fmt(lb["lb_pvalue"][1:]))
fc = res.get_forecast(10)
print("forecast", "%.12g" % fc.predicted_mean[0], "se 1, 10", fmt(np.sqrt(fc.var_pred_mean)[[0, 9]]))
