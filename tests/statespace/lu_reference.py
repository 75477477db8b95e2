#!/usr/bin/env python3
"""Reference inverses of the LU test (tests/statespace/dense_algebra_test.cpp): the exact inverse
of each matrix as doubles hold it, by Gauss-Jordan elimination in rational arithmetic
(fractions.Fraction of every double is exact), printed in 17 significant digits through mpmath,
with its condition number (infinity norm).

Usage: /usr/bin/python3 tests/statespace/lu_reference.py
"""
from fractions import Fraction

import mpmath as mp

mp.mp.dps = 50


def exact_inverse(rows):
    n = len(rows)
    a = [[Fraction(float(v)) for v in r] + [Fraction(int(i == j)) for j in range(n)]
         for i, r in enumerate(rows)]
    for c in range(n):
        p = next(r for r in range(c, n) if a[r][c] != 0)
        a[c], a[p] = a[p], a[c]
        pivot = a[c][c]
        a[c] = [v / pivot for v in a[c]]
        for r in range(n):
            if r != c and a[r][c] != 0:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [r[n:] for r in a]


def norm(rows):
    return max(sum(abs(Fraction(float(v))) for v in r) for r in rows)


def hilbert(n):
    return [[1.0 / (i + j + 1) for j in range(n)] for i in range(n)]


CASES = {
    # the first pivot comes from the last row; integer inverses
    "pivot_from_last_row": [[0, 2, 1], [1, 1, 0], [3, 0, 1]],
    "four_by_four": [[2, 1, 0, 0], [4, 2, 1, 0], [0, 0, 3, 1], [1, 0, 0, 2]],
    # ill-conditioned: the Hilbert matrix of order 6 as doubles (condition about 2.9e7)
    "hilbert6": hilbert(6),
    # near-singular: rows that differ by 1e-9 in one element (condition about 4e9)
    "near_singular": [[1.0, 2.0, 3.0], [2.0, 4.0, 6.0 + 1e-9], [1.0, 0.5, 0.25]],
    # rows of very different units (1e-150 and 1e150 times a well-conditioned matrix's)
    "rows_apart": [[4e-150, 1e-150, 2e-150], [1e150, 3e150, 1e150], [2.0, 1.0, 5.0]],
}

for name, rows in CASES.items():
    inv = exact_inverse(rows)
    cond = norm(rows) * norm(inv)
    print(name, "cond", mp.nstr(mp.mpf(cond.numerator) / cond.denominator, 3))
    values = [mp.mpf(v.numerator) / v.denominator for r in inv for v in r]
    print("  {" + ", ".join(mp.nstr(v, 17) for v in values) + "}")
