#!/usr/bin/python3
"""Makes ldv_models.csv and fits, by an independent maximisation of each likelihood with scipy,
the truncated regression, the stochastic frontier and the heteroscedastic probit that
tests/e2e/run_drav_test.cpp fits through `tidemark run`.

Run with /usr/bin/python3 (numpy, scipy): `tests/data/limdep/ldv_models_reference.py [--write]`.
--write rewrites the data set (the seed fixes it); without it the script only fits and prints.

Models (x1, x2, z regressors; the intercept first):
  yt: normal regression truncated from below at 0 (only draws above 0 are kept):
      log L = sum log(phi((y - xb) / s) / s) - log(1 - Phi(-xb / s))
  yf: production frontier y = xb + v - u, v ~ N(0, sv^2), u ~ |N(0, su^2)|:
      log L = sum log(2 / sigma) + log phi(e / sigma) + log Phi(-e lambda / sigma),
      e = y - xb, sigma^2 = su^2 + sv^2, lambda = su / sv
  yp: probit of yp = 1 with the scale sqrt(1 + exp(g z)) (exponential link with constant):
      P(yp = 1) = Phi(xb / sqrt(1 + exp(g z)))
Standard errors: square roots of the diagonal of the inverse of the central-difference Hessian of
-log L in the listed parameters (sigma, not log sigma).
"""
import sys

import numpy as np
from scipy import optimize, stats

N = 400


def make():
    rng = np.random.default_rng(20261218)
    x1 = rng.normal(size=N)
    x2 = rng.uniform(0, 2, size=N)
    z = rng.normal(size=N)
    # Truncated: redraw the error until y > 0.
    yt = np.empty(N)
    for i in range(N):
        while True:
            y = 0.5 + 1.0 * x1[i] - 0.7 * x2[i] + 1.3 * rng.normal()
            if y > 0:
                yt[i] = y
                break
    yf = 1.0 + 0.6 * x1 + 0.4 * x2 + 0.3 * rng.normal(size=N) - np.abs(0.8 * rng.normal(size=N))
    scale = np.sqrt(1 + np.exp(0.9 * z))
    yp = (0.3 + 0.8 * x1 - 0.5 * x2 + scale * rng.normal(size=N) > 0).astype(int)
    return x1, x2, z, yt, yf, yp


def read():
    d = np.genfromtxt(__file__.replace("ldv_models_reference.py", "ldv_models.csv"), delimiter=",",
                      names=True)
    return d["x1"], d["x2"], d["z"], d["yt"], d["yf"], d["yp"]


def hessian(f, p, h=1e-4):
    k = len(p)
    H = np.zeros((k, k))
    for i in range(k):
        for j in range(k):
            ei = np.zeros(k); ej = np.zeros(k)
            ei[i] = h * max(1, abs(p[i])); ej[j] = h * max(1, abs(p[j]))
            H[i, j] = (f(p + ei + ej) - f(p + ei - ej) - f(p - ei + ej) + f(p - ei - ej)) / (
                4 * ei[i] * ej[j])
    return H


def fit(name, nll, start, labels):
    p = start
    for _ in range(3):
        p = optimize.minimize(nll, p, method="BFGS", options={"gtol": 1e-10, "maxiter": 100000}).x
        p = optimize.minimize(nll, p, method="Nelder-Mead",
                              options={"xatol": 1e-12, "fatol": 1e-14, "maxiter": 200000,
                                       "maxfev": 200000}).x
    se = np.sqrt(np.diag(np.linalg.inv(hessian(nll, p))))
    print(name, "logL = %.12f" % -nll(p))
    for lab, v, s in zip(labels, p, se):
        print("  %-10s %.12f  %.10f" % (lab, v, s))


def main():
    if "--write" in sys.argv:
        cols = make()
        with open(__file__.replace("ldv_models_reference.py", "ldv_models.csv"), "w") as f:
            f.write("x1,x2,z,yt,yf,yp\n")
            for row in zip(*cols):
                f.write("%.6f,%.6f,%.6f,%.6f,%.6f,%d\n" % row)
    x1, x2, z, yt, yf, yp = read()
    X = np.column_stack([np.ones(N), x1, x2])

    def trunc(p):
        b, s = p[:3], p[3]
        if s <= 0:
            return 1e300
        xb = X @ b
        return -np.sum(stats.norm.logpdf((yt - xb) / s) - np.log(s) - stats.norm.logsf(-xb / s))

    def frontier(p):
        b, su, sv = p[:3], p[3], p[4]
        if su <= 0 or sv <= 0:
            return 1e300
        e = yf - X @ b
        sig = np.hypot(su, sv)
        lam = su / sv
        return -np.sum(np.log(2 / sig) + stats.norm.logpdf(e / sig) + stats.norm.logcdf(-e * lam / sig))

    def hetprobit(p):
        b, g = p[:3], p[3]
        q = X @ b / np.sqrt(1 + np.exp(g * z))
        return -np.sum(np.where(yp == 1, stats.norm.logcdf(q), stats.norm.logcdf(-q)))

    ols = np.linalg.lstsq(X, yt, rcond=None)[0]
    fit("truncated", trunc, np.r_[ols, np.std(yt)], ["Intercept", "x1", "x2", "_Sigma"])
    ols = np.linalg.lstsq(X, yf, rcond=None)[0]
    fit("frontier", frontier, np.r_[ols, 0.5, 0.5], ["Intercept", "x1", "x2", "_Sigma_u", "_Sigma_v"])
    fit("hetprobit", hetprobit, np.array([0.0, 0.5, 0.0, 0.0]), ["Intercept", "x1", "x2", "_H.z"])


main()
