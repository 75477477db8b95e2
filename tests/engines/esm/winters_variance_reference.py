#!/usr/bin/env python3
# Reference values for the long-lead variance factors in seasonal_forecasts_test.cpp: the
# multiplicative Winters factor summed term by term from its definition,
#   D(h) = 1 + sum_{j=1}^{h-1} (S[t] / S[t-j])^2 (a + j a g + [R divides j] (1 - a) d)^2,
# in exact rational arithmetic (python3's fractions), so no rounding enters the reference.
from fractions import Fraction as F

R = 4
a, g, d = F("0.3"), F("0.1"), F("0.4")
seasons = [F("0.9"), F("1.2"), F("1.1"), F("0.8")]
t = 2


def factor(h):
    total = F(1)
    for j in range(1, h):
        c = a + j * a * g + ((1 - a) * d if j % R == 0 else 0)
        ratio = seasons[t] / seasons[(t - j) % R]
        total += ratio * ratio * c * c
    return total


for h in (2, 5, 9, 1000, 100000):
    print(h, repr(float(factor(h))))
