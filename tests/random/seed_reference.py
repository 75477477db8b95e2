#!/usr/bin/env python3
# Reference seeds of rngSeedFromDouble(x, largest) for stream_test.cpp, in exact rational
# arithmetic: x kept when it is an integer below 2^64 and not above the largest seed; otherwise
# x = m 2^e with m in [0.5, 1) (math.frexp) and the seed is floor(1 + (2m - 1)(cap - 2)),
# cap = min(largest, 2^53). The distance of the exact value from the next integer is printed
# too: the library works in 64-bit extended precision, which the cases must not straddle.
import math
from fractions import Fraction

cases = [
    (4294967295.0, 2**32 - 1),
    (4294967296.0, 2**32 - 1),
    (4294967295.5, 2**32 - 1),
    (0.75, 2**64 - 1),
    (7.5, 2**64 - 1),
    (float(2**53 + 12), 2**53 + 10),
    (float(2**64), 2**64 - 1),
    (float(2**64 - 2048), 2**64 - 1),
    (6.0, 5),
    (5.0, 5),
    (1e-300, 2**64 - 1),
    (2.5, 3),
]
for x, largest in cases:
    if x < 2**64 and x == math.floor(x) and int(x) <= largest:
        print(repr(x), largest, int(x), "kept")
        continue
    m, _ = math.frexp(x)
    cap = min(largest, 2**53)
    exact = 1 + (2 * Fraction(m) - 1) * (cap - 2)
    seed = math.floor(exact)
    print(repr(x), largest, seed, "fraction", float(exact - seed))
