"""The Box-Cox regressions of run_drav_test.cpp's BoxCoxFitsReachTheScipyMaximum: rows
i = 0 .. 199, x = exp(0.5 sin(1.1 i)) + 0.5, y = exp(1 + 0.5 log x + 0.2 cos(1.3 i)); the model
bc(y, l1) = a + b bc(x, l2) + sigma e, bc(v, l) = (v^l - 1) / l, with the Jacobian
(l1 - 1) sum log y, one power for both (boxcox(y x)) or one each (boxcox(y, x)). Maximised with
scipy from several starts; prints log L, the estimates (a, b, l1, sigma[, l2]) and the
largest central-difference gradient.
Run: /usr/bin/python3 tests/e2e/run_drav_boxcox_reference.py"""
import numpy as np
from scipy.optimize import minimize
from scipy.stats import norm

i = np.arange(200)
x = np.exp(0.5 * np.sin(1.1 * i)) + 0.5
y = np.exp(1 + 0.5 * np.log(x) + 0.2 * np.cos(1.3 * i))


def bc(v, l):
    return np.log(v) if abs(l) < 1e-12 else (v**l - 1) / l


def nll(p, shared):
    a, b, ly, s = p[:4]
    lx = ly if shared else p[4]
    if s <= 0:
        return 1e10
    r = (bc(y, ly) - a - b * bc(x, lx)) / s
    return -np.sum(norm.logpdf(r) - np.log(s) + (ly - 1) * np.log(y))


for shared in (True, False):
    best = None
    for start in ([1, 0.5, 0, 0.2, 0], [0, 1, 1, 1, 1], [2, 0, -1, 0.5, -1]):
        start = start[:4] if shared else start
        r = minimize(nll, start, args=(shared,), method="Nelder-Mead",
                     options=dict(xatol=1e-12, fatol=1e-13, maxiter=40000, maxfev=80000))
        r = minimize(nll, r.x, args=(shared,), method="BFGS", options=dict(gtol=1e-10))
        if best is None or r.fun < best.fun:
            best = r
    h = 1e-6 * np.maximum(1, np.abs(best.x))
    g = [(nll(best.x + h[k] * np.eye(len(h))[k], shared) -
          nll(best.x - h[k] * np.eye(len(h))[k], shared)) / (2 * h[k]) for k in range(len(h))]
    print("shared" if shared else "separate", "logL %.10f" % -best.fun,
          " ".join("%.10f" % v for v in best.x), "max|g| %.1e" % np.max(np.abs(g)))
