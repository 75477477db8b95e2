#!/usr/bin/env python3
"""Reference values of DiagnoseUnitRootOracle.StationarySeriesWithAMean (unit_root_oracle_test.cpp).

An AR(1) with phi 0.6 and mean 100, n = 1000, uniform innovations of variance 1 from the test's
64-bit LCG, and the same series centred at 0; statsmodels' adfuller with one augmenting lag in
the zero-mean ('n') and single-mean ('c') forms.

    /usr/bin/python3 tests/diagnose/mean_unit_root_reference.py
"""
import numpy as np
from statsmodels.tsa.stattools import adfuller


def ar1(n, phi, mean, state=20261229):
    out, x = [], 0.0
    for _ in range(n):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        u = (state >> 11) / 9007199254740992.0
        x = phi * x + (u - 0.5) * 12 ** 0.5
        out.append(mean + x)
    return np.array(out)


y = ar1(1000, 0.6, 100.0)
for name, series in (("mean 100", y), ("centred", y - 100.0)):
    for regression in ("n", "c"):
        tau, p = adfuller(series, maxlag=1, regression=regression, autolag=None)[:2]
        print(f"{name:9} {regression}: tau {tau:.10f} p {p:.6f}")
