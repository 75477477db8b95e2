#!/usr/bin/python3
"""Reference double-root statistics for unit_root_front_test.cpp: the F test (statsmodels OLS
f_test) that the root coefficients take their double-root values, with the deterministic terms
and the lagged filtered differences free.

Season 1: y_t on [1, centred time], y_{t-1}, y_{t-1} - y_{t-2}, z_{t-1}..z_{t-p} (z the second
difference), H0: the two root coefficients are 1 and 1. Season S: y_t on [1, centred time],
y_{t-1}, y_{t-1} - y_{t-S-1}, y_{t-S} - y_{t-S-1}, w_{t-1}..w_{t-p} (w = (1-B)(1-B^S) y),
H0: 1, 0, 1. The same statistics of the series in other units (times 1e-4 and 1e4) come out the
same: the F test does not depend on the data's units. Run:
/usr/bin/python3 tests/diagnose/double_root_reference.py
"""
import csv
import pathlib

import numpy as np
import statsmodels.api as sm

DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"
with open(DATA / "airline.csv") as handle:
    Y = np.log([float(r[1]) for r in csv.reader(handle) if r[0] != "date"])


def statistic(y, season, p, case):
    n = len(y)
    if season == 1:
        first = p + 2
        filt = lambda t: y[t] - 2 * y[t - 1] + y[t - 2]
        roots = lambda t: [y[t - 1], y[t - 1] - y[t - 2]]
        null = [1.0, 1.0]
        time = lambda t: t - p - 2 - n // 2 + 1
    else:
        s = season
        first = s + p + 1
        filt = lambda t: y[t] - y[t - 1] - y[t - s] + y[t - s - 1]
        roots = lambda t: [y[t - 1], y[t - 1] - y[t - s - 1], y[t - s] - y[t - s - 1]]
        null = [1.0, 0.0, 1.0]
        time = lambda t: t - n // 2 - p - (s + 1) + 1
    rows, dep = [], []
    for t in range(first, n):
        det = ([1.0] if case >= 1 else []) + ([float(time(t))] if case == 2 else [])
        rows.append(det + roots(t) + [filt(t - i) for i in range(1, p + 1)])
        dep.append(y[t])
    x = np.array(rows)
    fit = sm.OLS(np.array(dep), x).fit()
    c = case
    r = np.zeros((len(null), x.shape[1]))
    for i in range(len(null)):
        r[i, c + i] = 1.0
    return float(fit.f_test((r, np.array(null))).fvalue)


for scale in (1.0, 1e-4, 1e4):
    for season, p in ((1, 0), (1, 2), (12, 0), (12, 1)):
        values = [statistic(scale * Y, season, p, c) for c in (0, 1, 2)]
        print(f"scale {scale:g} season {season} p={p}: " + ", ".join(f"{v:.10f}" for v in values))
