#!/usr/bin/python3
"""Reference values for tests/engines/esm/series_regression_test.cpp: ordinary least squares by
numpy.linalg.lstsq on the masked series that the test builds.

Series: the first 40 airline passenger counts (examples/data/airline.csv), elements 5, 17 and 29
masked, so season position 5 (of 12) is empty. Element k has t = k + 1 and position k mod 12.
Designs (usable elements only): 1, t  |  t  |  t, t^2  |  1, t, t^2  |  t and one indicator per
non-empty position  |  t, t^2 and the indicators. Where a level goes with season terms it is the
sum of the position intercepts divided by 12 (the empty position counts in the divisor), taken
out of each intercept.

Multiplicative: per position an lstsq line a_j + b_j t over its usable elements, slope = mean of
the b_j, level = mean of the a_j, factor_j = (a_j + b_j) / (level + slope), then normalised to
mean 1 over the non-empty positions.

Run: /usr/bin/python3 tests/engines/esm/series_regression_reference.py
"""
import csv
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "..", "examples", "data", "airline.csv")) as f:
    y = np.array([float(r[1]) for r in list(csv.reader(f))[1:41]])
S = 12
n = len(y)
mask = np.zeros(n, bool)
mask[[5, 17, 29]] = True
t = np.arange(1, n + 1, dtype=float)
pos = np.arange(n) % S
use = ~mask
present = sorted(set(pos[use]))


def lstsq(columns):
    X = np.column_stack([c[use] for c in columns])
    return np.linalg.lstsq(X, y[use], rcond=None)[0]


def show(name, values):
    print(name, ", ".join(f"{v:.15g}" for v in values))


show("level, slope:", lstsq([np.ones(n), t]))
show("slope through 0:", lstsq([t]))
show("slope, curvature through 0:", lstsq([t, t * t]))
show("level, slope, curvature:", lstsq([np.ones(n), t, t * t]))
indicators = [(pos == j).astype(float) for j in present]
for name, trend in (("slope", [t]), ("slope, curvature", [t, t * t])):
    b = lstsq(trend + indicators)
    k = len(trend)
    intercepts = dict(zip(present, b[k:]))
    show(f"{name} + seasons: trend", b[:k])
    show("  intercepts", [intercepts.get(j, float("nan")) for j in range(S)])
    level = sum(intercepts.values()) / S
    show("  level, terms", [level] + [intercepts[j] - level if j in intercepts else float("nan")
                                      for j in range(S)])

a, b = {}, {}
for j in present:
    sel = use & (pos == j)
    b[j], a[j] = np.polyfit(t[sel], y[sel], 1)
slope = np.mean([b[j] for j in present])
level = np.mean([a[j] for j in present])
f = {j: (a[j] + b[j]) / (level + slope) for j in present}
m = np.mean(list(f.values()))
show("mult level, slope:", [level, slope])
show("mult factors", [f[j] / m if j in f else float("nan") for j in range(S)])
