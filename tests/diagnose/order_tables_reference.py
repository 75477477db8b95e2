#!/usr/bin/python3
"""Reference values of the information-criterion table in order_tables_test.cpp.

Hannan-Rissanen on the log airline series differenced at lags 1 and 12: the long AR(4) by
Yule-Walker (statsmodels yule_walker, method "mle": autocovariances over n) on the
mean-corrected series, its residuals from lag 4 on, then for each (p, q) the OLS of y_s on
e_{s-q}..e_{s-1}, y_{s-p}..y_{s-1} (no constant) over s >= 4 + max(p, q), and the cell
ln(SSE / N) + (p + q) ln(N) / N with N = the series length after differencing.
Run: /usr/bin/python3 tests/diagnose/order_tables_reference.py
"""
import csv
import pathlib

import numpy as np
from statsmodels.regression.linear_model import OLS, yule_walker

DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"
with open(DATA / "airline.csv") as handle:
    y = np.log([float(r[1]) for r in csv.reader(handle) if r[0] != "date"])
y = np.diff(y)
y = y[12:] - y[:-12]
y = y - y.mean()
n = len(y)
t = 4
phi, _ = yule_walker(y, order=t, method="mle", demean=False)
e = np.full(n, np.nan)
for s in range(t, n):
    e[s] = y[s] - phi @ y[s - t:s][::-1]
for p in range(3):
    row = []
    for q in range(3):
        rows = range(t + max(p, q), n)
        x = np.array([[e[s - h] for h in range(q, 0, -1)] + [y[s - h] for h in range(p, 0, -1)]
                      for s in rows]).reshape(len(rows), p + q)
        dep = np.array([y[s] for s in rows])
        sse = float(((dep - x @ OLS(dep, x).fit().params) ** 2).sum()) if p + q else float(
            (dep ** 2).sum())
        row.append(np.log(sse / n) + (p + q) * np.log(n) / n)
    print(", ".join(f"{v:.10f}" for v in row))
