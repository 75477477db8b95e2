#!/usr/bin/python3
"""Reference for the exact-fit test of tests/engines/esm/weight_fits_test.cpp: the straight line
y_t = c (10 + 2t), t = 0..59, fitted by LINEAR (Holt) smoothing from start values on the line: the level
one step past the last value, backwards (y_(n-1) + 2c), and minus the least-squares slope as trend.

In exact rational arithmetic the backcast runs down the line and the forward pass predicts every
value exactly, for every pair of weights: the one-step errors, their sum of squares and so the
error variance are 0, the weights are not identified (no standard error but 0, the t value
infinite), and nothing of it depends on the unit c. In binary floating point the same
recursions leave errors of a few units in the last place of the values: their mean square is
near (1e-16 c)^2, far under c^2 but, for c = 1e-3, far above any absolute threshold near the
smallest double. Printed: the exact SSE over a grid of weights, and the float mean square
relative to the squared scale max|y|.

Run: /usr/bin/python3 tests/engines/esm/exact_fit_reference.py
"""
from fractions import Fraction


def holt_sse(y, a, g, level, trend):
    # the recursion of weight_fits_reference.py (damped with phi = 1): backcast from the end,
    # the states turned, then the forward pass summing the squared one-step errors
    def step(L, T, v):
        p = L + T
        L1 = a * v + (1 - a) * p
        return L1, (1 - g) * T + g * (L1 - L), p

    L, T = level, trend
    for v in reversed(y):
        L, T, _ = step(L, T, v)
    L, T = L + T, -T
    sse = 0 * level
    for v in y:
        L, T, p = step(L, T, v)
        sse += (p - v) ** 2
    return sse


def minus_slope(y):
    n = len(y)
    st = sum(range(1, n + 1)); sy = sum(y)
    stt = sum(t * t for t in range(1, n + 1)); sty = sum(t * v for t, v in zip(range(1, n + 1), y))
    return -(n * sty - st * sy) / (n * stt - st * st)


for c in (Fraction(1, 1000), Fraction(1), Fraction(1000)):
    y = [c * (10 + 2 * t) for t in range(60)]
    worst = max(holt_sse(y, Fraction(a, 10), Fraction(g, 10), y[-1] - minus_slope(y), minus_slope(y))
                for a in range(1, 10) for g in range(1, 10))
    yf = [float(v) for v in y]
    mse = max(holt_sse(yf, a / 10, g / 10, yf[-1] - minus_slope(yf), minus_slope(yf)) / 60
              for a in range(1, 10) for g in range(1, 10))
    print(f"c = {float(c):g}: exact SSE over the grid at most {worst}; "
          f"float MSE / max|y|^2 at most {mse / max(yf) ** 2:.3g}")
