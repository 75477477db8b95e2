#!/usr/bin/env python3
"""Reference B-spline bases for the spline design tests (scipy's BSpline.design_matrix).

A spline of degree d with padded knots (d lower pads, K interior knots, d upper pads) has the
d + K + 1 basis functions of the clamped knot vector in which each end knot is repeated d + 1
times. Prints the rows the tests compare with.
"""
import numpy as np
from scipy.interpolate import BSpline

delta = 1.053671212772351e-8


def design(x, interior, lo, hi, d):
    t = np.r_[[lo] * (d + 1), interior, [hi] * (d + 1)]
    return BSpline.design_matrix(np.asarray(x, float), t, d).toarray()


# Regressor of degree 3 with given interior knots 2.5 and 6 on x = 1..8 (range 7: margin delta).
x = np.arange(1.0, 9.0)
lo, hi = 1.0 - delta, 8.0 + delta
print("given knots rows 0, 2, 7:")
for row in design(x, [2.5, 6.0], lo, hi, 3)[[0, 2, 7]]:
    print(", ".join(f"{v:.17g}" for v in row))

# Degree 2, quantile knots of 100 values v_t = (t * 37) mod 100 / 10 (0 .. 9.9), K = 3: the
# sorted values at 25, 50, 75 are 2.5, 5.0, 7.5; rows at x = 0.35 and 9.12.
lo, hi = 0.0 - delta, 9.9 + delta
print("quantile knots rows at 0.35 and 9.12:")
for row in design([0.35, 9.12], [2.5, 5.0, 7.5], lo, hi, 2):
    print(", ".join(f"{v:.17g}" for v in row))

# Spline season: P = 12, degree 3, knots 4 and 8, positions 1..12.
B = design(np.arange(1.0, 13.0), [4.0, 8.0], 1 - delta, 12 + delta, 3)
print("season basis (12 by 6):")
for row in B:
    print("{" + ", ".join(f"{v:.17g}" for v in row) + "},")
