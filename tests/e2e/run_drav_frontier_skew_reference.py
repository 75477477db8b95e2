"""The skewness of the least squares residuals of the frontier data of
run_drav_frontier_skew_test.cpp, by numpy's least squares and scipy.stats.skew (m3 / m2^1.5).

Rows i = 0 .. 199: x1 = cos(1.3 i), x2 = sin(0.7 i), v = 0.3 sin(1.7 i + 0.4),
u = -0.3 log(q), q = frac((i + 0.5) 0.6180339887), and y = 1 + 0.5 x1 - 0.3 x2 + v + s u with s = +1 or -1.
A production frontier's error v - u is skewed to the left and a cost frontier's v + u to the
right, so s = +1 is the wrong sign for a production frontier and s = -1 for a cost one.
"""
import numpy as np
from scipy.stats import skew

i = np.arange(200)
x1 = np.cos(1.3 * i)
x2 = np.sin(0.7 * i)
v = 0.3 * np.sin(1.7 * i + 0.4)
u = -0.3 * np.log(np.mod((i + 0.5) * 0.6180339887, 1.0))
X = np.column_stack([np.ones_like(x1), x1, x2])
for s in (1, -1):
    y = 1 + 0.5 * x1 - 0.3 * x2 + v + s * u
    e = y - X @ np.linalg.lstsq(X, y, rcond=None)[0]
    print(f"s = {s:+d}: skewness {skew(e):.10f}")
