#!/usr/bin/env python3
# Reference values for the MULTSEASONAL variance factors in seasonal_forecasts_test.cpp.
#
# The model: a level and season factors, no trend, with additive errors,
#   y_t = L_{t-1} S_{t-R} + e_t,  L_t = a y_t / S_{t-R} + (1 - a) L_{t-1},
#   S_t = d y_t / L_t + (1 - d) S_{t-R}.
# An error at t + j moves the level by a e / S and so the forecast of t + h by a e S[t] / S[t-j]
# whatever j is (there is no trend to carry it further), and the season of t + j by (1 - a) d e
# when R divides the distance; so
#   D(h) = 1 + sum_{j=1}^{h-1} (S[t] / S[t-j])^2 (a + [R divides j] (1 - a) d)^2,
# summed here in exact rational arithmetic (python3's fractions).
#
# With --simulate it also runs the model itself (400,000 paths, sigma small beside the level)
# and prints the simulated variance of each lead's error over sigma^2 beside D(h): they agree
# to the simulation's noise (about 0.5%), where a c_j that grew with j, (j + 1) a, would give
# 2.69 instead of 1.16 at h = 4 and 42.8 instead of 2.15 at h = 12.
import sys
from fractions import Fraction as F

R = 4
a, d = F("0.3"), F("0.4")
seasons = [F("0.9"), F("1.2"), F("1.1"), F("0.8")]
t = 2


def factor(h, t=t):
    total = F(1)
    for j in range(1, h):
        c = a + ((1 - a) * d if j % R == 0 else 0)
        ratio = seasons[t] / seasons[(t - j) % R]
        total += ratio * ratio * c * c
    return total


for h in (2, 4, 5, 9, 1000, 100000):
    print(h, repr(float(factor(h))))

if "--simulate" in sys.argv:
    import numpy as np

    rng = np.random.default_rng(1)
    reps, lead, sigma, level0 = 400000, 12, 0.5, 100.0
    s0 = np.array([float(s) for s in seasons])
    level = np.full(reps, level0)
    s = np.tile(s0, (reps, 1))
    for h in range(1, lead + 1):
        k = (h - 1) % R  # the origin ends a cycle: lead h falls in season h - 1 mod R
        forecast = level0 * s0[k]
        y = level * s[:, k] + rng.normal(0.0, sigma, reps)
        new_level = float(a) * y / s[:, k] + (1 - float(a)) * level
        s[:, k] = float(d) * y / new_level + (1 - float(d)) * s[:, k]
        level = new_level
        print(h, "simulated", round(float(np.var(y - forecast)) / sigma**2, 4),
              "D(h)", round(float(factor(h, t=k)), 4))
