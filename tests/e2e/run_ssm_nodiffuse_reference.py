#!/usr/bin/env python3
"""Log likelihoods of TREND models of the Nile flow whose initial state is not diffuse.

The initial state a_1 has mean 0 and a diagonal covariance P*: the first state the given (or
estimated) initial variance p1, the second state of LL and of PS(k >= 2) p2, the second state of
DLL and DECAY its stationary variance (v2 / (1 - phi^2); -v / (2 r^3)), the second state of
GROWTH, whose rate r > 0 has no stationary distribution, 0 (it starts known), the states of PS(k)
past the second 0. Each model is written out as its matrices and filtered twice: by the plain
Kalman filter below and by statsmodels' state space model with the known initialization; the
two agree to 1e-9. The flows in other units u (times 1e-3, 1e3) scale every variance by u^2
and move each log likelihood by -100 log u. Run: /usr/bin/python3 this file.
"""
import math
import os

import numpy as np
import statsmodels.api as sm
from scipy.optimize import minimize, minimize_scalar

here = os.path.dirname(os.path.abspath(__file__))
y = np.loadtxt(os.path.join(here, "..", "..", "examples", "data", "nile.csv"), delimiter=",",
               skiprows=1, usecols=1)


def kalman(Z, T, Q, h, P0):
    a, P, ll = np.zeros(len(P0)), P0.copy(), 0.0
    for value in y:
        F = Z @ P @ Z + h
        v = value - Z @ a
        ll -= 0.5 * (math.log(2 * math.pi) + math.log(F) + v * v / F)
        K = P @ Z / F
        a, P = T @ (a + K * v), T @ (P - np.outer(K, K) * F) @ T.T + Q
    return ll


def statsmodels_loglike(Z, T, Q, h, P0):
    k = len(P0)
    model = sm.tsa.statespace.MLEModel(y, k_states=k, k_posdef=k)
    model["design"], model["transition"], model["selection"] = Z.reshape(1, k), T, np.eye(k)
    model["state_cov"], model["obs_cov"] = Q, np.array([[h]])
    model.initialize_known(np.zeros(k), P0)
    return model.loglike([])


def spline(k, v):
    # Row i of T holds 1 from column i on (the spacing is 1); Q the integrated Wiener covariance.
    T = np.triu(np.ones((k, k)))
    Q = np.array([[v / (math.factorial(k - 1 - i) * math.factorial(k - 1 - j) * (2 * k - 1 - i - j))
                   for j in range(k)] for i in range(k)])
    Z = np.zeros(k)
    Z[0] = 1
    return Z, T, Q


def model(kind, p):
    if kind == "rw":
        v, p1, h = p
        return np.ones(1), np.eye(1), np.array([[v]]), h, np.array([[p1]])
    if kind == "ll":
        v, v2, p1, p2, h = p
        return (np.array([1.0, 0]), np.array([[1.0, 1], [0, 1]]), np.diag([v, v2]), h,
                np.diag([p1, p2]))
    if kind == "dll":
        v, v2, phi, p1, h = p
        return (np.array([1.0, 0]), np.array([[1.0, 1], [0, phi]]), np.diag([v, v2]), h,
                np.diag([p1, v2 / (1 - phi * phi)]))
    if kind == "ps3":
        v, p1, p2, h = p
        Z, T, Q = spline(3, v)
        return Z, T, Q, h, np.diag([p1, p2, 0.0])
    if kind in ("decay", "growth"):
        # The level and the decaying (growing) state, both observed; over a spacing of 1 with
        # x = e^r: q00 = v / r^2, q10 = v (1 - x) / r^3, q11 = v (x^2 - 1) / (2 r^3).
        v, r, p1, h = p
        x = math.exp(r)
        q10 = v * (1 - x) / r ** 3
        Q = np.array([[v / r ** 2, q10], [q10, v * (x * x - 1) / (2 * r ** 3)]])
        second = -v / (2 * r ** 3) if r < 0 else 0.0
        return np.ones(2), np.diag([1.0, x]), Q, h, np.diag([p1, second])
    raise ValueError(kind)


def loglike(kind, p):
    ours, theirs = kalman(*model(kind, p)), statsmodels_loglike(*model(kind, p))
    assert abs(ours - theirs) < 1e-9, (kind, ours, theirs)
    return ours


print("Every value given (NODIFFUSE(COV1=) and fixed variances):")
for kind, p in [("rw", [1469.0, 20000.0, 15099.0]),
                ("ll", [1000.0, 50.0, 1e6, 100.0, 15000.0]),
                ("dll", [1000.0, 50.0, 0.7, 1e6, 15000.0]),
                ("ps3", [0.0005, 1.3e6, 50.0, 19700.0]),
                ("decay", [100.0, -0.3, 1e6, 15000.0]),
                ("growth", [100.0, 0.05, 1e6, 15000.0])]:
    print(f"  {kind:6s} {p}: {loglike(kind, p)!r}")

print("STATE blocks and an ARMA-type trend beside a diffuse random walk (plus log(2 pi) / 2 for")
print("its diffuse element, which the diffuse likelihood leaves out):")
from statsmodels.tsa.statespace.initialization import Initialization


def mixed(Z, T, Q, h, blocks):
    k = len(T)
    m = sm.tsa.statespace.MLEModel(y, k_states=k, k_posdef=k)
    m["design"], m["transition"], m["selection"] = np.array(Z).reshape(1, k), T, np.eye(k)
    m["state_cov"], m["obs_cov"] = Q, np.array([[h]])
    init = Initialization(k)
    for i, P in enumerate(blocks):
        if P is None:
            init.set(i, "diffuse")
        else:
            init.set(i, "known", constant=[0], stationary_cov=np.array([[P]]))
    m.ssm.initialization = init
    diffuse = sum(P is None for P in blocks)
    return m.loglike([]) + diffuse * 0.5 * math.log(2 * math.pi)


# COV1(D)=(1e5), no A1: the level starts known at 0 with variance 1e5.
print("  state cov1=1e5:", repr(mixed([1], np.eye(1), np.array([[1469.1]]), 15000, [1e5])))
# A block of T 0.8 without COV1 or A1 starts known at 0, variance 0.
print("  state ar, no cov1:", repr(mixed([1, 1], np.diag([1, 0.8]), np.diag([1469.1, 2000]),
                                         15000, [None, 0.0])))
# An ARMA(1, 0) trend starts from its stationary variance 2000 / (1 - 0.8^2).
print("  arma(p=1) trend:", repr(mixed([1, 1], np.diag([1, 0.8]), np.diag([1469.1, 2000]),
                                       15000, [None, 2000 / (1 - 0.64)])))

print("The initial variance p1 estimated, the other values fixed (the maximum over p1):")
for kind, fixed in [("decay", lambda p1: [100.0, -0.3, p1, 15000.0]),
                    ("growth", lambda p1: [100.0, 0.05, p1, 15000.0]),
                    ("dll", lambda p1: [1000.0, 50.0, 0.7, p1, 15000.0])]:
    best = minimize_scalar(lambda lp: -loglike(kind, fixed(math.exp(lp))), bounds=(-20, 30),
                           method="bounded", options={"xatol": 1e-10})
    p1 = math.exp(best.x)
    step = 1e-4 * p1
    slope = (loglike(kind, fixed(p1 + step)) - loglike(kind, fixed(p1 - step))) / (2 * step)
    print(f"  {kind:6s} p1 = {p1!r}, log likelihood {-best.fun!r}, slope {slope:.2e}")

print("PS(3) with every value estimated (v, p1, p2, h), from three starts, two optimizers:")
best = None
for start in ([1, 1e4, 1e3, 1.5e4], [100, 5e4, 10, 1e4], [1e-3, 1e5, 1e4, 2e4]):
    f = lambda lp: -loglike("ps3", np.exp(lp))
    fit = minimize(f, np.log(start), method="Nelder-Mead",
                   options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 40000, "maxfev": 40000})
    fit = minimize(f, fit.x, method="BFGS", options={"gtol": 1e-9})
    if best is None or fit.fun < best.fun:
        best = fit
print(f"  {np.exp(best.x).tolist()}: {-best.fun!r}")

print("DECAY and LL with every value estimated, from three starts each, two optimizers (LL's")
print("maximum lies at slope variances of 0):")


def fit_all(kind, starts, values):
    def f(z):
        value = -kalman(*model(kind, values(np.clip(z, -60, 60))))
        return value if np.isfinite(value) else 1e300
    best = None
    for start in starts:
        fit = minimize(f, start, method="Nelder-Mead",
                       options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 40000, "maxfev": 40000})
        fit = minimize(f, fit.x, method="BFGS", options={"gtol": 1e-9})
        if best is None or fit.fun < best.fun:
            best = fit
    p = values(best.x)
    print(f"  {kind:6s} {list(p)}: {loglike(kind, p)!r}")


# DECAY: v, the rate r < 0, p1, h.
fit_all("decay", [np.log([100, 0.3, 1e6, 15000]), np.log([1000, 0.01, 1e5, 1e4]),
                  np.log([1, 1.0, 1.2e6, 2e4])],
        lambda z: [math.exp(z[0]), -math.exp(z[1]), math.exp(z[2]), math.exp(z[3])])
fit_all("ll", [np.log([1000, 50, 1e6, 100, 15000]), np.log([1, 1, 1e5, 10, 1e4]),
               np.log([1e3, 1e-2, 1.2e6, 1e3, 2e4])], np.exp)

# The search keeps each variance above its floor, kRtSqrtHalfEpsilonRounded times its unit: the
# responses' scale s (the smaller of the flow's variance and its changes' variance, each about its
# mean over its count) for the disturbances, their mean square for the initial variances. LL's
# maximum over those bounds lies on the floors of the slope's two variances, 3.65e-4 below the
# maximum above; in every unit of the flow the same (the floors scale with it).
floor = 1.053671212772351e-8
s, square = min(np.var(y), np.var(np.diff(y))), np.mean(y * y)
low = np.array([floor * s, floor * s, floor * square, floor * square, floor * s])
print("LL with every value estimated above the search's floors:")
fit_all("ll", [np.log([1000, 50, 1e6, 100, 15000]), np.log([1, 1, 1e5, 10, 1e4]),
               np.log([1e3, 1e-2, 1.2e6, 1e3, 2e4])], lambda z: low + np.exp(z))

# GROWTH at a fixed rate with v, p1 and h estimated. At 0.05 the second state starts known (its
# variance 0, whatever v); at -0.05 it starts from its stationary variance -v / (2 r^3), which
# moves with v (the model is then DECAY's).
for rate in (0.05, -0.05):
    print(f"GROWTH at the rate {rate} with its variance, p1 and the irregular variance estimated:")
    fit_all("growth", [np.log([100, 1e6, 15000]), np.log([1, 1e5, 1e4]),
                       np.log([1e3, 1.2e6, 2e4])],
            lambda z: [math.exp(z[0]), rate, math.exp(z[1]), math.exp(z[2])])
