#!/usr/bin/python3
"""Reference values for probability_functions_test.cpp.

erf and erfc from mpmath at 40 digits. The bivariate normal distribution function
P(X <= x, Y <= y; rho) = integral_{-inf}^{y} phi(t) Phi((x - rho t) / sqrt(1 - rho^2)) dt by
mpmath quadrature at 40 digits, cross-checked against scipy.stats.multivariate_normal.cdf.
"""
import mpmath as mp
from scipy.stats import multivariate_normal

mp.mp.dps = 40


def bvn(x, y, rho):
    x, y, rho = mp.mpf(x), mp.mpf(y), mp.mpf(rho)
    s = mp.sqrt(1 - rho * rho)
    f = lambda t: mp.npdf(t) * mp.ncdf((x - rho * t) / s)
    # Break the range at 0 and where the inner argument changes sign (a near-step for |rho|
    # close to 1), so the quadrature sees smooth pieces.
    inner = [p for p in (mp.mpf(0), x / rho if rho != 0 else mp.mpf(0)) if p < y]
    return mp.quad(f, [-mp.inf] + sorted(set(inner)) + [y])


if __name__ == "__main__":
    for x in ["0.1", "0.46875", "0.5", "1", "2.5", "4", "4.5", "6", "10", "26", "-0.3", "-1.7", "-5"]:
        print("{%s, %s, %s}," % (x, mp.nstr(mp.erf(mp.mpf(x)), 20), mp.nstr(mp.erfc(mp.mpf(x)), 20)))
    cases = [(0.3, -0.4, -0.999), (1.0, 0.5, -0.9), (-1.2, 0.7, -0.5), (0.25, 0.25, -0.1),
             (2.0, -1.0, 0.0001), (-0.5, -0.5, 0.2), (1.5, 2.5, 0.5), (-2.0, 1.0, 0.7),
             (0.8, -0.2, 0.95), (3.0, 3.5, 0.999), (-3.0, -2.0, 0.999), (0.0, 1.0, 0.5),
             (1e-13, 1.0, 0.5), (-6.0, 4.0, -0.3), (0.1, 5.0, 0.12)]
    for x, y, r in cases:
        v = bvn(x, y, r)
        sp = multivariate_normal([0, 0], [[1, r], [r, 1]]).cdf([x, y])
        assert abs(float(v) - sp) < 1e-5, (x, y, r, v, sp)
        print("{%r, %r, %r, %s}," % (x, y, r, mp.nstr(v, 20)))
