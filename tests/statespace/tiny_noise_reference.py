#!/usr/bin/env python3
"""Reference values for models observed with a noise variance far below the response's, while a
state is still diffuse: a 60-digit Kalman filter with the diffuse states at variance 1e40, whose
log likelihood plus 0.5 d log kappa is the exact diffuse log likelihood up to O(1 / kappa). The
filter's diffuse likelihood counts -0.5 log 2 pi for the observations less the diffuse elements,
so 0.5 d log 2 pi is added here. Also the weighted least squares residual of a few rows in
exact rational arithmetic, for the rotations' own test.
"""
from fractions import Fraction

import mpmath as mp
import pandas as pd

from kappa_filter import kappa_filter

mp.mp.dps = 60
nile = [mp.mpf(int(v)) for v in
        pd.read_csv(__file__.rsplit("/tests/", 1)[0] + "/examples/data/nile.csv").iloc[:, 1]]


def diffuse_loglik(ys, T, Z, Q, H, diffuse):
    """The diffuse log likelihood with the filter's constant: kappa_filter's plus 0.5 d log 2 pi."""
    ll = kappa_filter([[y] for y in ys], T, Z, Q, [H], diffuse)
    return ll + 0.5 * len(diffuse) * mp.log(2 * mp.pi)


def local_level(ys, h, q):
    return diffuse_loglik(ys, mp.matrix([[1]]), mp.matrix([[1]]), mp.matrix([[q]]), h, [0])


def local_linear_trend(ys, h, q1, q2):
    T = mp.matrix([[1, 1], [0, 1]])
    Q = mp.matrix([[q1, 0], [0, q2]])
    return diffuse_loglik(ys, T, mp.matrix([[1, 0]]), Q, h, [0, 1])


for scale in [1, mp.mpf("0.001")]:
    ys = [y * scale for y in nile]
    s2 = scale * scale
    for h in ["2.8e-8", "2.8e-6", "2.8e-10"]:
        H = mp.mpf(h) * s2
        print("local level scale", scale, "h", h, mp.nstr(local_level(ys, H, 1469 * s2), 16))
        print("local linear trend scale", scale, "h", h,
              mp.nstr(local_linear_trend(ys, H, 1469 * s2, mp.mpf("0.5") * s2), 16))

# The rows of the rotations' test: E_t (two columns), v_t, F_t; the first F tiny.
rows = [((Fraction(8, 10), Fraction(0)), Fraction(1120), Fraction(28, 10 ** 9)),
        ((Fraction(1), Fraction(1)), Fraction(1160), Fraction(1469)),
        ((Fraction(1), Fraction(2)), Fraction(963), Fraction(1469)),
        ((Fraction(1), Fraction(3)), Fraction(1210), Fraction(2000)),
        ((Fraction(1), Fraction(4)), Fraction(1160), Fraction(1469))]
S = [[sum(e[i] * e[j] / F for e, v, F in rows) for j in range(2)] for i in range(2)]
s = [sum(e[i] * v / F for e, v, F in rows) for i in range(2)]
q = sum(v * v / F for e, v, F in rows)
det = S[0][0] * S[1][1] - S[0][1] ** 2
beta = [(S[1][1] * s[0] - S[0][1] * s[1]) / det, (S[0][0] * s[1] - S[0][1] * s[0]) / det]
rho = q - beta[0] * s[0] - beta[1] * s[1]
print("rows residual", mp.nstr(mp.mpf(rho.numerator) / rho.denominator, 17))

# tests/e2e/run_ssm_stored_loading_parameter_test.cpp: flow = b s + e, s a random walk of variance
# 1469 started diffuse, var(e) = 2.8e-8, in the data's units and in thousands; the maximum over b
# (mpmath.findroot on the derivative) and the log likelihood there.
for scale in [1, mp.mpf("0.001")]:
    ys = [y * scale for y in nile]
    s2 = scale * scale

    def coefficient_loglik(b):
        return diffuse_loglik(ys, mp.matrix([[1]]), mp.matrix([[b]]), mp.matrix([[1469 * s2]]),
                              mp.mpf("2.8e-8") * s2, [0])

    h = mp.mpf(10) ** -6  # central differences: truncation h^2 L''' / 6, rounding 1e-20 / h
    slope = lambda b: (coefficient_loglik(b + h) - coefficient_loglik(b - h)) / (2 * h)
    bhat = mp.findroot(slope, (mp.mpf("4.3437"), mp.mpf("4.3438")), solver="anderson",
                       tol=mp.mpf(10) ** -24)
    print("coefficient scale", scale, "b", mp.nstr(bhat, 12), "loglik",
          mp.nstr(coefficient_loglik(bhat), 13))

# The same model's slope d logL / db at the start b = 0.8 and near the maximum, and the standard
# error 1 / sqrt(-d2 logL / db2) at the maximum: central differences of the likelihood in 150
# digits (the first update cancels about 54 of them in thousands; h = 1e-10 for the slope, 1e-8
# for the curvature: truncation below 1e-15, rounding below 1e-40).
for units in ["1", "0.001"]:
    mp.mp.dps = 150
    scale = mp.mpf(units)
    ys = [mp.mpf(int(y)) * scale for y in nile]
    s2 = scale * scale

    def coefficient_loglik(b):
        ll = kappa_filter([[y] for y in ys], mp.matrix([[1]]), mp.matrix([[b]]),
                          mp.matrix([[1469 * s2]]), [mp.mpf("2.8e-8") * s2], [0], digits=150)
        return ll + 0.5 * mp.log(2 * mp.pi)

    def slope(b, h=mp.mpf(10) ** -10):
        return (coefficient_loglik(b + h) - coefficient_loglik(b - h)) / (2 * h)

    def curvature(b, h=mp.mpf(10) ** -8):
        return (coefficient_loglik(b + h) - 2 * coefficient_loglik(b) +
                coefficient_loglik(b - h)) / h**2

    bhat = mp.findroot(slope, (mp.mpf("4.3437"), mp.mpf("4.3438")), solver="anderson",
                       tol=mp.mpf(10) ** -18)
    print("coefficient scale", units, "slope at 0.8", mp.nstr(slope(mp.mpf("0.8")), 15),
          "slope at 4.3437705", mp.nstr(slope(mp.mpf("4.3437705")), 15),
          "standard error", mp.nstr(1 / mp.sqrt(-curvature(bhat)), 15))

# The rotations' derivative test: the rows above moved by theta, E_t + theta G_t, v_t + theta w_t
# and F_t (1 + theta c_t); d rho / d theta at theta = 0 by mpmath's differentiation of the
# weighted least squares residual (the normal equations in 60 digits).
G = [(0.3, 0.5), (0.2, -0.1), (0.0, 0.4), (-0.5, 0.25), (0.1, 0.0)]
w = [2, -3, 5, 1, -4]
c = [0.5, -0.2, 0.1, 0.3, 0.0]
mp.mp.dps = 60


def moved_residual(theta):
    # The test's doubles, exactly.
    moved = [(tuple(mp.mpf(float(e[i])) + theta * mp.mpf(g[i]) for i in range(2)),
              mp.mpf(float(v)) + theta * wt, mp.mpf(float(F)) * (1 + theta * mp.mpf(ct)))
             for (e, v, F), g, wt, ct in zip(rows, G, w, c)]
    S = mp.matrix([[sum(e[i] * e[j] / F for e, v, F in moved) for j in range(2)] for i in range(2)])
    s = mp.matrix([sum(e[i] * v / F for e, v, F in moved) for i in range(2)])
    q = sum(v * v / F for e, v, F in moved)
    return q - (s.T * mp.lu_solve(S, s))[0]


print("rows residual derivative", mp.nstr(mp.diff(moved_residual, 0), 17))

# tests/statespace/gradient_filter_test.cpp: the derivatives of the deviance -2 logL by the
# variances (irregular, level[, slope]) of the local level and the local linear trend with the
# irregular variance 2.8e-8, in the data's units: central differences of the likelihood in 150
# digits (relative steps 1e-12).
mp.mp.dps = 150
ys = [mp.mpf(int(y)) for y in nile]


def deviance(params):
    k = len(params) - 1
    T = mp.matrix([[1]]) if k == 1 else mp.matrix([[1, 1], [0, 1]])
    Z = mp.matrix([[1]]) if k == 1 else mp.matrix([[1, 0]])
    Q = mp.diag(params[1:])
    ll = kappa_filter([[y] for y in ys], T, Z, Q, [params[0]], list(range(k)), digits=150)
    return -2 * ll


for params in [["2.8e-8", "1469"], ["2.8e-8", "1469", "0.5"]]:
    p = [mp.mpf(v) for v in params]
    slopes = []
    for j in range(len(p)):
        h = p[j] * mp.mpf(10) ** -12
        up, down = list(p), list(p)
        up[j] += h
        down[j] -= h
        slopes.append((deviance(up) - deviance(down)) / (2 * h))
    print("deviance gradient at", params, [mp.nstr(g, 16) for g in slopes])
