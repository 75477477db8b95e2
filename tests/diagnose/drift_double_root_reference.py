#!/usr/bin/python3
"""Reference values of DiagnoseUnitRootOracle.DoubleRootOfADriftingWalk (unit_root_oracle_test.cpp).

Series of n = 200 from the test's 64-bit LCG (uniform innovations of variance 1): a random walk
with drift 5, the same walk without drift, and its integral (an I(2) series). For each, the
double-root F statistics with 12 augmenting lags (statsmodels OLS f_test that the coefficients
of y_{t-1} and y_{t-1} - y_{t-2} are 1 and 1, the deterministic terms and the lagged second
differences free), and the z statistic |mean| sqrt(m) / s of the first differences.
The zero-mean F of the drifting walk stays far below its 5 % point (3.55 at n = 200; 3.51 in a
simulation of 3000 double-root series), as it does for 200 of 200 simulated walks with drift 5
and 197 of 200 with drift 1 (against 6 of 200 without drift), while its single-mean F is above
its point (6.36; simulated 6.2), and statsmodels' adfuller on the differences with a constant
rejects a root of the differences.
Run: /usr/bin/python3 tests/diagnose/drift_double_root_reference.py
"""
import numpy as np
import statsmodels.api as sm
from statsmodels.tsa.stattools import adfuller


def lcg_uniform(n, state=20261229):
    out = []
    for _ in range(n):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        out.append(((state >> 11) / 9007199254740992.0 - 0.5) * 12 ** 0.5)
    return np.array(out)


def statistic(y, p, case):
    n = len(y)
    z = lambda t: y[t] - 2 * y[t - 1] + y[t - 2]
    rows, dep = [], []
    for t in range(p + 2, n):
        row = [1.0] if case >= 1 else []
        row += [t - p - 2 - n // 2 + 1] if case == 2 else []
        row += [y[t - 1], y[t - 1] - y[t - 2]] + [z(t - j) for j in range(1, p + 1)]
        rows.append(row)
        dep.append(y[t])
    fit = sm.OLS(np.array(dep), np.array(rows)).fit()
    k = len(rows[0])
    r = np.zeros((2, k))
    r[0, case], r[1, case + 1] = 1.0, 1.0
    return float(fit.f_test((r, [1.0, 1.0])).fvalue)


u = lcg_uniform(200)
series = {"drift 5": np.cumsum(5.0 + u), "no drift": np.cumsum(u), "I(2)": np.cumsum(np.cumsum(u))}
for name, y in series.items():
    d = np.diff(y)
    zstat = abs(d.mean()) * np.sqrt(len(d)) / d.std(ddof=1)
    f = [statistic(y, 12, c) for c in range(3)]
    print(f"{name}: F {f[0]:.10f} {f[1]:.10f} {f[2]:.10f}  mean z {zstat:.3f}")
d = np.diff(series["drift 5"])
print("adfuller of the drifting walk's differences, lag 1:", adfuller(d, maxlag=1, autolag=None)[:2])
