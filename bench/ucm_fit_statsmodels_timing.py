#!/usr/bin/env python3
"""Times statsmodels' UnobservedComponents fit (its default: L-BFGS over the variances, the
smoothed states computed with the results) and 24 forecasts of the basic structural model
(irregular, level, slope, trigonometric monthly season) on the log airline series and on the
10,000-point monthly series of engines_ucm_bench.cpp, for the side-by-side comparison with the
airlineFit and monthlyFit benchmarks. Exact diffuse initialisation, as the engine."""
import time
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/bench/", 1)[0] + "/examples/data/"


def monthly(n=10000, period=12):
    t = np.arange(n)
    return (10.0 + 0.002 * t + 2.0 * np.sin(2 * np.pi * t / period) +
            np.cos(2.0 * 2 * np.pi * t / period) + 1.5 * np.sin(2 * np.pi * t / 200.0) +
            0.5 * ((t * 7919) % 101) / 101.0)


def time_fit(label, y, repeat):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        model = sm.tsa.UnobservedComponents(y, "lltrend", freq_seasonal=[{"period": 12}],
                                            use_exact_diffuse=True)
        res = model.fit(disp=False)
        res.get_forecast(24).summary_frame()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"{label}: {1000 * best:.1f} ms per fit and forecast (llf {res.llf:.3f})")


time_fit("log airline", np.log(pd.read_csv(data + "airline.csv").iloc[:, 1].values.astype(float)),
         5)
time_fit("monthly, 10,000 points", monthly(), 2)
