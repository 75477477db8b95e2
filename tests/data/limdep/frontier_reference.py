#!/usr/bin/python3
"""Makes the stochastic frontier data sets of tests/e2e/run_drav_frontier_test.cpp and fits each
by an independent maximisation of its likelihood with scipy, at the data's own scale and with
the response multiplied by 1000 (the test writes that copy itself).

Run with /usr/bin/python3 (numpy, scipy): `tests/data/limdep/frontier_reference.py [--write]`.
--write rewrites the data sets (the seeds fix them); without it the script only fits and prints
the table of the test.

Data (n = 500, x1, x2 ~ N(0, 1), v ~ N(0, 0.2^2), y = 1 + 0.5 x1 - 0.3 x2 + v -/+ u):
  frontier_half.csv         u = |N(0, 0.3^2)|, production (seed 7: the draws of the report)
  frontier_half_cost.csv    the same draws, y = ... + v + u, fitted as a cost frontier
  frontier_exponential.csv  u ~ exponential with mean 0.3, production (seed 8)
  frontier_truncated.csv    u ~ N(0.2, 0.3^2) truncated at 0, production (seed 9)

With e = y - xb, g = 1 for production and -1 for cost, h = g e, s^2 = sv^2 + su^2, the
negative log likelihood terms (Phi the normal distribution function):
  half-normal  0.5 log(2 pi) + log s + e^2 / (2 s^2) - log Phi(-su h / (sv s)) - log 2
  exponential  log su - log Phi(-h / sv - sv / su) - h / su - sv^2 / (2 su^2)
  truncated    0.5 log(2 pi) + log s + (g mu + e)^2 / (2 s^2)
               - log Phi(-su h / (sv s) + sv mu / (su s)) + log Phi(mu / su)
Each fit: BFGS on (b, log sv, log su[, mu]) from several starts, then a Newton polish with
central-difference Hessians; the fit of the scaled response also tries the unit fit's maximum in
its units (every parameter times 1000). The best maximum is printed with its largest gradient.
"""
import os
import sys

import numpy as np
from scipy import optimize, stats

N = 500
HERE = os.path.dirname(os.path.abspath(__file__))


def draws(seed):
    rng = np.random.default_rng(seed)
    x1 = rng.normal(size=N)
    x2 = rng.normal(size=N)
    return rng, x1, x2


def make():
    sets = {}
    rng, x1, x2 = draws(7)
    u = np.abs(rng.normal(0, 0.3, N))
    v = rng.normal(0, 0.2, N)
    sets["frontier_half"] = (1 + 0.5 * x1 - 0.3 * x2 + v - u, x1, x2)
    sets["frontier_half_cost"] = (1 + 0.5 * x1 - 0.3 * x2 + v + u, x1, x2)
    rng, x1, x2 = draws(8)
    u = rng.exponential(0.3, N)
    v = rng.normal(0, 0.2, N)
    sets["frontier_exponential"] = (1 + 0.5 * x1 - 0.3 * x2 + v - u, x1, x2)
    rng, x1, x2 = draws(9)
    u = stats.truncnorm.rvs(-0.2 / 0.3, np.inf, loc=0.2, scale=0.3, size=N, random_state=rng)
    v = rng.normal(0, 0.2, N)
    sets["frontier_truncated"] = (1 + 0.5 * x1 - 0.3 * x2 + v - u, x1, x2)
    return sets


def write(sets):
    for name, (y, x1, x2) in sets.items():
        np.savetxt(os.path.join(HERE, name + ".csv"), np.c_[y, x1, x2], delimiter=",",
                   header="y,x1,x2", comments="", fmt="%.10g")


def read(name):
    d = np.loadtxt(os.path.join(HERE, name + ".csv"), delimiter=",", skiprows=1)
    return d[:, 0], np.c_[np.ones(len(d)), d[:, 1], d[:, 2]]


def negloglik(kind, g, y, X):
    def f(t):
        b, sv, su = t[:3], t[3], t[4]
        if sv <= 0 or su <= 0:
            return np.inf
        e = y - X @ b
        h = g * e
        if kind == "exponential":
            return np.sum(np.log(su) - stats.norm.logcdf(-h / sv - sv / su) - h / su
                          - sv ** 2 / (2 * su ** 2))
        mu = t[5] if kind == "truncated" else 0.0
        s = np.hypot(sv, su)
        r = -su * h / (sv * s) + sv * mu / (su * s)
        return np.sum(0.5 * np.log(2 * np.pi) + np.log(s) + (g * mu + e) ** 2 / (2 * s ** 2)
                      - stats.norm.logcdf(r) + stats.norm.logcdf(mu / su))
    return f


def gradient(f, t):
    out = np.empty(len(t))
    for i in range(len(t)):
        h = 1e-6 * max(1.0, abs(t[i]))
        e = np.zeros(len(t))
        e[i] = h
        out[i] = (f(t + e) - f(t - e)) / (2 * h)
    return out


def hessian(f, t):
    n = len(t)
    out = np.empty((n, n))
    for i in range(n):
        h = 1e-4 * max(1.0, abs(t[i]))
        e = np.zeros(n)
        e[i] = h
        out[i] = (gradient(f, t + e) - gradient(f, t - e)) / (2 * h)
    return 0.5 * (out + out.T)


def fit(kind, g, y, X, extra=None):
    f = negloglik(kind, g, y, X)
    b = np.linalg.lstsq(X, y, rcond=None)[0]
    resid = y - X @ b
    sd = np.sqrt(resid @ resid / len(y))
    truncated = kind == "truncated"

    def unpack(z):
        t = np.r_[z[:3], np.exp(z[3]), np.exp(z[4])]
        return np.r_[t, z[5]] if truncated else t

    best = None
    for sv0, su0, mu0 in [(sd, sd, 0.0), (0.5 * sd, sd, 0.5 * sd), (sd, 0.3 * sd, -sd),
                          (0.3 * sd, 2 * sd, sd)]:
        b0 = b.copy()
        b0[0] += g * su0 * np.sqrt(2 / np.pi)
        z0 = np.r_[b0, np.log(sv0), np.log(su0)]
        if truncated:
            z0 = np.r_[z0, mu0]
        r = optimize.minimize(lambda z: f(unpack(z)), z0, method="BFGS",
                              options={"gtol": 1e-10 * len(y), "maxiter": 5000})
        t = unpack(r.x)
        for _ in range(20):  # Newton polish in the original parameters
            step = np.linalg.solve(hessian(f, t), gradient(f, t))
            if not np.all(np.isfinite(step)):
                break
            trial = t - step
            if f(trial) <= f(t):
                t = trial
            if np.max(np.abs(step)) < 1e-12 * max(1.0, np.max(np.abs(t))):
                break
        if best is None or f(t) < f(best):
            best = t
    if extra is not None and f(extra) < f(best):
        best = extra
    return best, -f(best), np.max(np.abs(gradient(f, best)))


CASES = [("frontier_half", "half", "production", 1.0),
         ("frontier_half_cost", "half", "cost", -1.0),
         ("frontier_exponential", "exponential", "production", 1.0),
         ("frontier_truncated", "truncated", "production", 1.0)]


def main():
    if "--write" in sys.argv:
        write(make())
    for name, kind, side, g in CASES:
        y, X = read(name)
        unit = None
        for scale in (1.0, 1000.0):
            # The scaled fit also starts from the unit fit in the response's new units.
            t, ll, most = fit(kind, g, scale * y, X, None if unit is None else scale * unit)
            unit = t if unit is None else unit
            values = ", ".join("%.10g" % v for v in t)
            print('    {"%s", "%s %s", %g, {%s}, %.10f},  // max |gradient| %.1e'
                  % (name, kind, side, scale, values, ll, most))


if __name__ == "__main__":
    main()
