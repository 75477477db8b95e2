#!/usr/bin/env python3
"""The exponential frontier term where sigma_u is small next to sigma_v (G far below 0), in
50-digit arithmetic with mpmath, for ldv_contribution_test.cpp:
  T = log su - log Phi(G) - h/su - sv^2/(2 su^2),  h = g (y - xb), G = -h/sv - sv/su,
and its derivatives by xb, sv and su (mpmath.diff). Prints one row per case:
  cost, y, xb, sv, su, T, dT/dxb, dT/dsv, dT/dsu."""
import mpmath as mp

mp.mp.dps = 50


def term(y, xb, sv, su, g):
    h = g * (y - xb)
    G = -h / sv - sv / su
    return mp.log(su) - mp.log(mp.ncdf(G)) - h / su - sv ** 2 / (2 * su ** 2)


for cost, y, xb, sv, su in [(0, 1.0, 1.1, 0.2, 1e-6), (1, 1.0, 1.1, 0.2, 1e-6),
                            (0, 1.3, 1.0, 145.0, 6.05e-8 * 1000), (0, 1.0, 0.7, 0.2, 2e-3)]:
    g = -1 if cost else 1
    y, xb, sv, su = (mp.mpf(v) for v in (y, xb, sv, su))
    t = term(y, xb, sv, su, g)
    dx = mp.diff(lambda v: term(y, v, sv, su, g), xb)
    dv = mp.diff(lambda v: term(y, xb, v, su, g), sv)
    du = mp.diff(lambda v: term(y, xb, sv, v, g), su)
    print("{%d, %s, %s, %s, %s, %s, %s, %s, %s}," % (
        cost, mp.nstr(y, 17), mp.nstr(xb, 17), mp.nstr(sv, 17), mp.nstr(su, 17),
        mp.nstr(t, 17), mp.nstr(dx, 17), mp.nstr(dv, 17), mp.nstr(du, 17)))
