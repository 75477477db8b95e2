#!/usr/bin/env python3
"""Reference forecasts of components that span several states, for the UCM forecast tests:
plain Kalman recursions (pure Python, no libraries) at given parameter values, the diffuse
states started with a large prior variance kappa (the results at kappa = 1e7 and 1e8 differ by
at most 3e-8 relative, so at 1e8 the approximation of the exact diffuse start stays below the
tests' tolerance of 1e-7). The lead
points are missing observations; at each printed time t the one-step predicted state a(t|t-1)
and its covariance P(t|t-1) give a component as w'a with variance w'Pw, and the series'
prediction variance is Z P Z' + H.
Models on the series Y below (16 points) with a lead of 8:
  A  local linear trend: level 0.4, slope 0.02, irregular 1.5
  B  level 0.3, trigonometric season of length 4 (harmonics 1 and the single-state 2) 0.05,
     irregular 0.8
  C  level 0.2, damped cycle (period 6, damping 0.85, disturbance variance 0.5, started from its
     stationary distribution), irregular 0.6
Run: python3 tests/engines/ucm/component_forecast_reference.py"""
import math

Y = [10.2, 11.1, 10.7, 12.3, 12.9, 12.1, 13.8, 14.2, 13.9, 15.4, 15.1, 16.8, 16.2, 17.5, 18.1,
     17.7]
LEAD = 8


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))]
            for i in range(len(a))]


def transpose(a):
    return [list(r) for r in zip(*a)]


def run(T, Q, Z, H, P0, y):
    """Predicted states and covariances a(t|t-1), P(t|t-1) for t = 0 .. len(y) - 1."""
    m = len(T)
    a = [0.0] * m
    P = [row[:] for row in P0]
    out = []
    for obs in y:
        out.append((a[:], [row[:] for row in P]))
        if obs is not None:
            PZ = [sum(P[i][k] * Z[k] for k in range(m)) for i in range(m)]
            F = sum(Z[i] * PZ[i] for i in range(m)) + H
            v = obs - sum(Z[i] * a[i] for i in range(m))
            K = [PZ[i] / F for i in range(m)]
            a = [a[i] + K[i] * v for i in range(m)]
            P = [[P[i][j] - K[i] * PZ[j] for j in range(m)] for i in range(m)]
        a = [sum(T[i][k] * a[k] for k in range(m)) for i in range(m)]
        P = mat_mul(mat_mul(T, P), transpose(T))
        P = [[P[i][j] + Q[i][j] for j in range(m)] for i in range(m)]
    return out


def diag(values):
    return [[values[i] if i == j else 0.0 for j in range(len(values))] for i in range(len(values))]


def moments(state, w):
    a, P = state
    m = len(a)
    return (sum(w[i] * a[i] for i in range(m)),
            sum(w[i] * w[j] * P[i][j] for i in range(m) for j in range(m)))


def report(name, T, Q, Z, H, P0, components, times=(16, 19, 23)):
    print(name)
    y = Y + [None] * LEAD
    results = [run(T, Q, Z, H, P0(kappa), y) for kappa in (1e7, 1e8)]
    for t in times:
        for label, w in [("series", Z)] + components:
            values = [moments(r[t], w) for r in results]
            mean, var = values[1]
            if label == "series":
                var += H
            print(f"  t={t} {label:8s} mean {mean:.10g} variance {var:.10g}")


# A: local linear trend.
report("A local linear trend",
       [[1.0, 1.0], [0.0, 1.0]], diag([0.4, 0.02]), [1.0, 0.0], 1.5,
       lambda k: diag([k, k]),
       [("level", [1.0, 0.0]), ("slope", [0.0, 1.0])])

# B: level and a trigonometric season of length 4: harmonic 1 (frequency pi/2, two states) and
# harmonic 2 (frequency pi, one state); the season is the sum of the first state of each.
c, s = math.cos(math.pi / 2), math.sin(math.pi / 2)
report("B level and trigonometric season of length 4",
       [[1.0, 0.0, 0.0, 0.0], [0.0, c, s, 0.0], [0.0, -s, c, 0.0], [0.0, 0.0, 0.0, -1.0]],
       diag([0.3, 0.05, 0.05, 0.05]), [1.0, 1.0, 0.0, 1.0], 0.8,
       lambda k: diag([k, k, k, k]),
       [("level", [1.0, 0.0, 0.0, 0.0]), ("season", [0.0, 1.0, 0.0, 1.0])])

# C: level and a damped stochastic cycle, stationary start sigma^2 / (1 - rho^2).
rho, lam, var = 0.85, 2 * math.pi / 6, 0.5
c, s = rho * math.cos(lam), rho * math.sin(lam)
stationary = var / (1 - rho * rho)
report("C level and damped cycle",
       [[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]], diag([0.2, var, var]), [1.0, 1.0, 0.0], 0.6,
       lambda k: diag([k, stationary, stationary]),
       [("level", [1.0, 0.0, 0.0]), ("cycle", [0.0, 1.0, 0.0])])
