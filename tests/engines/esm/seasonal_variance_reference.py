#!/usr/bin/env python3
# Reference for EsmForecastSeasonal.StandardErrorsStepUpAWholeCycleOn: the h-step variance
# factor of SEASONAL smoothing (level weight a = 0.3, season weight d = 0.4, R = 4) from
# statsmodels' ETS model with additive error and seasons and no trend, whose season weight is
# (1 - a) d in the error-correction form. The variance of a linear model's forecast does not
# depend on the data or the states, so any series will do. Prints h, the statsmodels factor and
# the closed form 1 + (h - 1) a^2 + k c (2a + c), c = (1 - a) d, k = (h - 1) div R.
import warnings

import numpy as np
import pandas as pd
from statsmodels.tsa.exponential_smoothing.ets import ETSModel

warnings.simplefilter("ignore")
R, a, d = 4, 0.3, 0.4
c = (1 - a) * d
rng = np.random.default_rng(0)
y = pd.Series(50 + np.tile([0.0, 4.0, -1.0, -3.0], 10) + rng.normal(0, 1, 40),
              index=pd.period_range("2000Q1", periods=40, freq="Q"))
model = ETSModel(y, error="add", trend=None, seasonal="add", seasonal_periods=R)
with model.fix_params({"smoothing_level": a, "smoothing_seasonal": c}):
    fit = model.fit(disp=False)
lead = 777
v = np.asarray(fit.get_prediction(start=40, end=40 + lead - 1).forecast_variance)
for h in (1, 4, 5, 6, 8, 9, 777):
    closed = 1 + (h - 1) * a * a + ((h - 1) // R) * c * (2 * a + c)
    print(h, repr(v[h - 1] / v[0]), repr(closed))
