#!/usr/bin/python3
"""Reference values of the smoothed lag-one state covariance Cov(x_{t-1}, x_t | y) on the Nile
series in and just after the diffuse period, for tests/statespace/lag_one_covariance_test.cpp.

Oracle: the exact Gaussian conditional covariance, formed directly from the joint covariance of
the states and the observations in mpmath at 100 digits, with the diffuse initial state given the
proper prior variance kappa = 1e40 (the diffuse limit differs from it by O(1/kappa)).

Cross-check: statsmodels 0.13.5, UnobservedComponents(nile, ..., use_exact_diffuse=True).smooth()
gives smoother_results.smoothed_state_autocov[:, :, s] = Cov(alpha_{s+1}, alpha_s | y) (row index
on alpha_{s+1}); our field at t is its transpose at s = t - 1. statsmodels leaves it 0 while s
lies in the diffuse period (s < nobs_diffuse), so it serves only after it; there the two agree.

Run: /usr/bin/python3 tests/statespace/lag_one_reference.py
"""
import csv
import os

import mpmath as mp
import numpy as np

mp.mp.dps = 100
KAPPA = mp.mpf(10) ** 40
HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "examples", "data", "nile.csv")) as f:
    Y = [float(row[1]) for row in list(csv.reader(f))[1:]]
N = len(Y)


def conditional(cov_zz, cov_zy, inverse_yy):
    """Cov(z | y) = S_zz - S_zy S_yy^-1 S_yz."""
    return cov_zz - cov_zy * inverse_yy * cov_zy.T


def local_level(h, q, times):
    # x_t = x_0 + sum_{s<t} eta_s, x_0 ~ N(0, kappa); y_t = x_t + eps_t.
    cx = lambda s, t: KAPPA + min(s, t) * q
    Syy = mp.matrix(N, N)
    for i in range(N):
        for j in range(N):
            Syy[i, j] = cx(i, j) + (h if i == j else 0)
    Syy_inv = mp.inverse(Syy)
    out = {}
    for t in times:
        z = [t - 1, t]
        Szz = mp.matrix([[cx(a, b) for b in z] for a in z])
        Szy = mp.matrix([[cx(a, j) for j in range(N)] for a in z])
        C = conditional(Szz, Szy, Syy_inv)
        out[t] = [[C[0, 1]]]
    return out


def local_linear_trend(h, q_level, q_slope, times, missing=()):
    # mu_t = mu_0 + t beta_0 + sum_{s<t} eta_s + sum_{s<t} (t - 1 - s) zeta_s,
    # beta_t = beta_0 + sum_{s<t} zeta_s; (mu_0, beta_0) ~ N(0, kappa I); y_t = mu_t + eps_t.
    def cov(a, b):  # a, b = (time, element): element 0 level, 1 slope
        (s, i), (t, j) = a, b
        m = min(s, t)
        load_s = (1, s) if i == 0 else (0, 1)
        load_t = (1, t) if j == 0 else (0, 1)
        c = KAPPA * (load_s[0] * load_t[0] + load_s[1] * load_t[1])
        if i == 0 and j == 0:
            c += q_level * m + q_slope * sum((s - 1 - k) * (t - 1 - k) for k in range(m))
        elif i == 0 and j == 1:
            c += q_slope * sum(s - 1 - k for k in range(m))
        elif i == 1 and j == 0:
            c += q_slope * sum(t - 1 - k for k in range(m))
        else:
            c += q_slope * m
        return c

    seen = [i for i in range(N) if i not in missing]  # a missing value is left out of y
    Syy = mp.matrix(len(seen), len(seen))
    for k, i in enumerate(seen):
        for l, j in enumerate(seen):
            Syy[k, l] = cov((i, 0), (j, 0)) + (h if i == j else 0)
    Syy_inv = mp.inverse(Syy)
    out = {}
    for t in times:
        z = [(t - 1, 0), (t - 1, 1), (t, 0), (t, 1)]
        Szz = mp.matrix([[cov(a, b) for b in z] for a in z])
        Szy = mp.matrix([[cov(a, (j, 0)) for j in seen] for a in z])
        C = conditional(Szz, Szy, Syy_inv)
        # Row: element of x_{t-1}; column: element of x_t.
        out[t] = [[C[0, 2], C[0, 3]], [C[1, 2], C[1, 3]]]
    return out


def statsmodels_lag(trend, params, missing):
    from statsmodels.tsa.statespace.structural import UnobservedComponents

    y = np.array(Y)
    y[list(missing)] = np.nan
    res = UnobservedComponents(y, trend, use_exact_diffuse=True).smooth(params)
    return res.smoother_results.smoothed_state_autocov, res.smoother_results.nobs_diffuse


def show(name, values, trend, params, missing=()):
    acov, diffuse = statsmodels_lag(trend, params, missing)
    print(f"{name} (statsmodels nobs_diffuse = {diffuse})")
    for t, m in values.items():
        sm = acov[:, :, t - 1].T
        print(f"  t = {t}: " + ", ".join(mp.nstr(v, 17) for row in m for v in row))
        print(f"     statsmodels: " + ", ".join(repr(float(v)) for v in sm.ravel()))


if __name__ == "__main__":
    show("local level 15099, 1469.1", local_level(15099, mp.mpf("1469.1"), [1, 2, 3]),
         "llevel", [15099.0, 1469.1])
    show("local linear trend 15099, 1469.1, 50",
         local_linear_trend(15099, mp.mpf("1469.1"), 50, [1, 2, 3, 4]), "lltrend",
         [15099.0, 1469.1, 50.0])
    show("local linear trend 15099, 1469.1, 50, observation 1 missing",
         local_linear_trend(15099, mp.mpf("1469.1"), 50, [1, 2, 3, 4], missing=(1,)), "lltrend",
         [15099.0, 1469.1, 50.0], missing=(1,))
    # Without an irregular: the first observation fixes the level exactly.
    show("local linear trend 0, 1000, 30 (no irregular)",
         local_linear_trend(0, 1000, 30, [1, 2, 3]), "lltrend", [0.0, 1000.0, 30.0])
