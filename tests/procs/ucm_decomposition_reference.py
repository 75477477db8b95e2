#!/usr/bin/env python3
"""Reference standard errors of the decomposition plots: statsmodels' UnobservedComponents
(exact diffuse initialisation) for the log airline series with level, slope, trigonometric
monthly season and irregular at (1.3e-4, 7e-4, 1e-6, 6.4e-5), twelve missing values appended
as the lead. The sum of all components but the irregular is the level plus the first state of
each harmonic pair; its standard error is sqrt(w' V w) over the full smoothed (or one-step
predicted) state covariance V. Run: /usr/bin/python3 tests/procs/ucm_decomposition_reference.py"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"
y = np.log(pd.read_csv(data + "airline.csv").iloc[:, 1].values.astype(float))
y = np.concatenate([y, np.full(12, np.nan)])
model = sm.tsa.UnobservedComponents(y, "lltrend", freq_seasonal=[{"period": 12}],
                                    use_exact_diffuse=True)
res = model.smooth([1.3e-4, 7e-4, 1e-6, 6.4e-5])
w = np.zeros(model.k_states)
w[0] = 1.0
w[[model.state_names.index(f"freq_seasonal.{2 * j}") for j in range(6)]] = 1.0
for label, cov in (("smoothed", res.smoothed_state_cov), ("predicted", res.predicted_state_cov)):
    print(label, "standard errors of the trend and of all but the irregular at t = 0, 60, 143, 150")
    for t in (0, 60, 143, 150):
        print(f"  {t}:", f"{np.sqrt(cov[0, 0, t]):.12g}", f"{np.sqrt(w @ cov[:, :, t] @ w):.12g}")
