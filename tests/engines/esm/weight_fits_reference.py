#!/usr/bin/python3
"""Reference optima for tests/engines/esm/weight_fits_test.cpp: the smoothing weights that
minimise the mean squared one-step error after a backcast, found by scipy's bounded minimiser,
independently of the engine's own Gauss-Newton search.

Each objective is the plain transcription of the model's smoothing equations: from the start
values (which describe the end of the series) the recursion runs backwards over the series, the
states are turned (trend models: level + trend, trend negated; Winters: seasons centred on 0 or
1 first), then the forward pass sums the squared errors prediction - actual; the objective is
SSE / n. The search: every point of a grid (21 values a weight, 11 for three weights) over the
box [0.001, 0.999], then L-BFGS-B from the five best, the best result kept.

Series: the Nile flows (SIMPLE), a random trend with drift made by the integer generator below
(LINEAR, DAMPTREND), the airline passengers (ADDWINTERS, WINTERS). Start values: the last value
as level, minus the least-squares slope of the series on 1..n as trend, neutral seasons.

Run: /usr/bin/python3 tests/engines/esm/weight_fits_reference.py
"""
import csv
import itertools
import os

import numpy as np
from scipy.optimize import minimize

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "examples", "data")


def read(name):
    with open(os.path.join(DATA, name)) as f:
        rows = list(csv.reader(f))[1:]
    return [float(r[1]) for r in rows]


def local_trend(n=80):
    """A local linear trend: the slope d_t = d_(t-1) + 0.3 u_t and the level
    x_t = x_(t-1) + d_t + 2 v_t, observed as x_t + 2 w_t, from x = 50, d = 0.8; u, v, w are
    uniform on [-1, 1), drawn in that order from a 31-bit linear congruential generator
    (seed 12345, multiplier 1103515245, increment 12345, modulus 2^31)."""
    state = 12345

    def uniform():
        nonlocal state
        state = (1103515245 * state + 12345) % 2147483648
        return 2.0 * state / 2147483648.0 - 1.0

    x, d, out = 50.0, 0.8, []
    for _ in range(n):
        d += 0.3 * uniform()
        x += d + 2.0 * uniform()
        out.append(x + 2.0 * uniform())
    return out


def slope(y):
    t = np.arange(1, len(y) + 1, dtype=float)
    return np.polyfit(t, np.asarray(y), 1)[0]


def simple(y):
    def mse(w):
        (a,) = w
        L = y[-1]
        for v in reversed(y):
            L = a * v + (1 - a) * L
        sse = 0.0
        for v in y:
            sse += (L - v) ** 2
            L = a * v + (1 - a) * L
        return sse / len(y)

    return mse


def damped(y, fixed_phi=None):
    def mse(w):
        a, g = w[0], w[1]
        phi = fixed_phi if fixed_phi is not None else w[2]
        L, T = y[-1], -slope(y)

        def step(L, T, v):
            p = L + phi * T
            L1 = a * v + (1 - a) * p
            return L1, (1 - g) * phi * T + g * (L1 - L), p

        for v in reversed(y):
            L, T, _ = step(L, T, v)
        L, T = L + phi * T, -phi * T
        sse = 0.0
        for v in y:
            L, T, p = step(L, T, v)
            sse += (p - v) ** 2
        return sse / len(y)

    return mse


def winters(y, additive, R=12):
    def mse(w):
        a, g, d = w
        L, T = y[-1], -slope(y)
        S = [0.0 if additive else 1.0] * R

        def step(L, T, S, i, v):
            k = i % R
            if additive:
                p = L + T + S[k]
                L1 = (1 - a) * (L + T) + a * (v - S[k])
                S[k] = (1 - d) * S[k] + d * (v - L1)
            else:
                p = (L + T) * S[k]
                L1 = (1 - a) * (L + T) + a * v / S[k]
                S[k] = (1 - d) * S[k] + d * v / L1
            return L1, (1 - g) * T + g * (L1 - L), p

        for i in reversed(range(len(y))):
            L, T, _ = step(L, T, S, i, y[i])
        m = sum(S) / R
        if additive:
            S = [s - m for s in S]
            L += m
        else:
            S = [s / m for s in S]
            L *= m
        L, T = L + T, -T
        sse = 0.0
        for i, v in enumerate(y):
            L, T, p = step(L, T, S, i, v)
            sse += (p - v) ** 2
        return sse / len(y)

    return mse


def optimum(f, k):
    box = [(0.001, 0.999)] * k
    values = np.linspace(0.001, 0.999, 21 if k < 3 else 11)
    scored = sorted((f(p), p) for p in itertools.product(values, repeat=k))
    best = None
    for _, p in scored[:5]:
        r = minimize(f, p, method="L-BFGS-B", bounds=box,
                     options={"ftol": 1e-15, "gtol": 1e-12, "maxiter": 10000})
        if best is None or r.fun < best.fun:
            best = r
    return best


if __name__ == "__main__":
    nile = read("nile.csv")
    trend = local_trend()
    air = read("airline.csv")
    print("trend[0..3]:", trend[:3], "trend[-1]:", trend[-1])
    cases = [("SIMPLE nile", simple(nile), 1), ("LINEAR trend", damped(trend, 1.0), 2),
             ("DAMPTREND trend", damped(trend), 3), ("ADDWINTERS airline", winters(air, True), 3),
             ("WINTERS airline", winters(air, False), 3)]
    for name, f, k in cases:
        r = optimum(f, k)
        print(f"{name}: weights {[float(f'{v:.10g}') for v in r.x]} mse {r.fun:.12g}")
