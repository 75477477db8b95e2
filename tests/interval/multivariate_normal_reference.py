#!/usr/bin/env python3
"""Reference probabilities of tests/interval/multivariate_normal_test.cpp, with mpmath at 40
digits: one-component intervals from erfc, bivariate rectangles as the one-dimensional integral
P(a1 < X1 < b1, a2 < X2 < b2) = int_{a1}^{b1} phi(x) [Phi((b2 - r x)/s) - Phi((a2 - r x)/s)] dx
with s = sqrt(1 - r^2), and the orthant closed forms 1/4 + asin(r) / (2 pi) (two components)
and 1/8 + (asin r12 + asin r13 + asin r23) / (4 pi) (three).

Usage: /usr/bin/python3 tests/interval/multivariate_normal_reference.py
"""
import mpmath as mp

mp.mp.dps = 40
inf = mp.inf


def Phi(x):
    return mp.ncdf(x)


def interval(a, b):
    # The upper tail through erfc keeps its digits far out.
    return mp.erfc(a / mp.sqrt(2)) / 2 - mp.erfc(b / mp.sqrt(2)) / 2


def rectangle(a1, b1, a2, b2, r):
    s = mp.sqrt(1 - mp.mpf(r) ** 2)
    f = lambda x: mp.npdf(x) * (Phi((b2 - r * x) / s) - Phi((a2 - r * x) / s))
    lo = max(a1, -40)
    hi = min(b1, 40)
    pts = [lo] + [p for p in (-8, -4, -2, 0, 2, 4, 8) if lo < p < hi] + [hi]
    return mp.quad(f, pts)


print("one component, (8, 9):", mp.nstr(interval(8, 9), 20))
print("one component, (-1, 2):", mp.nstr(interval(-1, 2), 20))
print("one component, above 37:", mp.nstr(interval(37, inf), 20))
for (a1, b1, a2, b2, r) in [(-inf, 0.5, -inf, -0.3, 0.6), (1, inf, 2, inf, -0.95),
                            (3, inf, 3, inf, 0.999), (-1, 1.5, -0.5, 2, -0.999),
                            (-inf, -2, 1, inf, 0.3)]:
    print("rectangle", (a1, b1, a2, b2, r), mp.nstr(rectangle(a1, b1, a2, b2, mp.mpf(r)), 20))
for r in (0.999, -0.999, 0.5):
    print("orthant 2", r, mp.nstr(mp.mpf(1) / 4 + mp.asin(r) / (2 * mp.pi), 20))
r12, r13, r23 = 0.5, -0.3, 0.4
print("orthant 3", mp.nstr(mp.mpf(1) / 8 + (mp.asin(r12) + mp.asin(r13) + mp.asin(r23)) / (4 * mp.pi), 20))
