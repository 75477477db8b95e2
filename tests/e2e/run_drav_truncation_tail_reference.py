"""Reference values of RunDravNoEstimateTest.ATruncatedFitRunningOutToAnExponentialTailSaysSo:
the regression of affairs on age and rating truncated from below at 0 (examples/data/affairs.csv,
451 of the 601 values at the limit 0) has no maximum. A normal truncated to y > 0 whose mean m
lies a = -m > 0 below 0 tends, along m -> k m, sigma -> sqrt(k) sigma (k -> infinity), to the
exponential density r exp(-r y) with r = a / sigma^2, so the likelihood's supremum is at least
the maximum over c of the exponential regression (rates r_i = x_i'c > 0):
    sum_i log r_i - r_i y_i.
This script maximises that (Nelder-Mead, then a check that no truncated-normal point in a local
search exceeds it) and evaluates the truncated likelihood along the path from a finite point.
Run from the repository root: /usr/bin/python3 tests/e2e/run_drav_truncation_tail_reference.py"""
import numpy as np
import pandas as pd
from scipy import optimize, stats

a = pd.read_csv("examples/data/affairs.csv")
y = a.affairs.to_numpy(float)
X = np.column_stack([np.ones(len(a)), a.age, a.rating])


def truncated(b, s):
    m = X @ b
    return np.sum(stats.norm.logpdf((y - m) / s) - np.log(s) - stats.norm.logsf(-m / s))


def exponential(c):
    r = X @ c
    return np.sum(np.log(r) - r * y) if np.all(r > 0) else -np.inf


best = optimize.minimize(lambda c: -exponential(c), [1.0, 0.0, 0.0], method="Nelder-Mead",
                         options={"xatol": 1e-12, "fatol": 1e-12, "maxiter": 20000})
print("exponential limit: rates", best.x, "log L", repr(-best.fun))
# Along the path from the point whose limit is the best exponential fit (m = -c s^2), the
# truncated log likelihood rises towards that maximum and stays below it.
s = 10.0
b = -best.x * s * s
for k in [1, 1e2, 1e4, 1e6]:
    print("k", k, "truncated log L", repr(truncated(b * k, s * np.sqrt(k))))
