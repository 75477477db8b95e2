#!/usr/bin/env python3
"""Reference values of tests/e2e/run_ssm_diagnostics_test.cpp: the Jarque-Bera tests (scipy) of
the one-step-ahead residuals and of the prediction errors (the additive-outlier estimates u/(H q)
of the smoothed observation disturbance u, q = (H - Var u) / H^2) of the Nile local level model
and of the airline basic structural model (trigonometric season, one variance), at the
estimates `tidemark run` prints, from statsmodels' exact diffuse filter and smoother. The first
one (Nile) or thirteen (airline) predictions are diffuse and have no residual."""
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy import stats


def show(name, model, params, diffuse):
    r = model.smooth(params)
    f, s, H = r.filter_results, r.smoother_results, params[0]
    u = s.smoothed_measurement_disturbance[0]
    q = (H - s.smoothed_measurement_disturbance_cov[0, 0]) / H**2
    series = [("residual", f.forecasts_error[0, diffuse:]), ("prediction error", u / (H * q))]
    for what, x in series:
        jb = stats.jarque_bera(x)
        print(name, what, len(x), jb.statistic, jb.pvalue)


nile = pd.read_csv("examples/data/nile.csv").flow.values.astype(float)
show("nile", sm.tsa.UnobservedComponents(nile, "llevel", use_exact_diffuse=True),
     [15098.102333, 1469.221748], 1)
# nile residual 99 0.041913541501554255 0.9792612963851024
# nile prediction error 100 0.4007204701112727 0.8184358706762738
air = pd.read_csv("examples/data/airline_log.csv").logair.values.astype(float)
show("airline", sm.tsa.UnobservedComponents(air, "local linear trend",
                                            freq_seasonal=[{"period": 12}], use_exact_diffuse=True),
     [0.0002345031, 0.0002979258, 1.053671e-08, 3.558724e-06], 13)
# airline residual 131 1.6338078293571048 0.4417973815994608
# airline prediction error 144 20.824344762601182 3.0064292644176997e-05
