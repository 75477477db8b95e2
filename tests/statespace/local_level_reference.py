#!/usr/bin/env python3
"""Reference values of small_order_passes_test.cpp's local level case: statsmodels' exact
diffuse filter and smoother of the local level model on the Nile flows with the values of 1890
and 1930 missing, at the variances (H, Q) = (15099, 1469.1), and on the flows divided by 1000 at
the variances divided by 10^6. Prints the sum over t >= 1 of log F_t + v_t^2 / F_t (minus twice
the diffuse log likelihood without its constant: the first step's terms cancel against the
diffuse element's), and the smoothed level and its variance at times 0, 19, 27, 59 and 99.

    /usr/bin/python3 tests/statespace/local_level_reference.py
"""
import numpy as np
import pandas as pd
import statsmodels.api as sm

data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/nile.csv"
flow = pd.read_csv(data)["flow"].values.astype(float)
flow[[19, 59]] = np.nan
for scale in (1.0, 1e-3):
    y = flow * scale
    model = sm.tsa.UnobservedComponents(y, level="llevel", use_exact_diffuse=True)
    # No switch to the steady state (its test is absolute, so it would depend on the scale).
    model.ssm.tolerance = 0.0
    res = model.smooth([15099.0 * scale**2, 1469.1 * scale**2])
    v = res.filter_results.forecasts_error[0]
    F = res.filter_results.forecasts_error_cov[0, 0]
    seen = ~np.isnan(y)
    seen[0] = False
    deviance = np.sum(np.log(F[seen]) + v[seen] ** 2 / F[seen])
    print(f"scale {scale}: deviance {deviance:.17g}")
    for t in (0, 19, 27, 59, 99):
        print(f"  t {t}: level {res.smoothed_state[0, t]:.17g} "
              f"variance {res.smoothed_state_cov[0, 0, t]:.17g}")
