"""The Box-Cox regressions of run_drav_test.cpp's BoxCoxFitsReachTheScipyMaximum: rows
i = 0 .. 199, x = exp(0.5 sin(1.1 i)) + 0.5, y = exp(1 + 0.5 log x + 0.2 cos(1.3 i)); the model
bc(y, l1) = a + b bc(x, l2) + sigma e, bc(v, l) = (v^l - 1) / l, with the Jacobian
(l1 - 1) sum log y, one power for both (boxcox(y x)) or one each (boxcox(y, x)). Maximised with
scipy from several starts; prints log L, the estimates (a, b, l1, sigma[, l2]) and the
largest central-difference gradient.
Then the same data in other units, y times cy and x times cx: the maximum found again by scipy
(BFGS from the closed-form image of the first maximum under bc(v c, l) = c^l bc(v, l) + bc(c, l),
which also checks that image), with log L, the estimates and the largest gradient; and the
standard errors there by the delta method: the inverse numerical Hessian (statsmodels) at the
first maximum through the central-difference Jacobian of the image.
Run: /usr/bin/python3 tests/e2e/run_drav_boxcox_reference.py"""
import numpy as np
from scipy.optimize import minimize
from scipy.stats import norm
from statsmodels.tools.numdiff import approx_hess3

i = np.arange(200)
x = np.exp(0.5 * np.sin(1.1 * i)) + 0.5
y = np.exp(1 + 0.5 * np.log(x) + 0.2 * np.cos(1.3 * i))


def bc(v, l):
    return np.log(v) if abs(l) < 1e-12 else (v**l - 1) / l


def nll(p, shared, y=y, x=x):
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

    covariance = np.linalg.inv(approx_hess3(best.x, nll, args=(shared,)))

    def image_of(q, cy, cx):
        a, b, ly, s = q[:4]
        lx = ly if shared else q[4]
        f = cy**ly
        image = [f * (a - b * bc(cx, lx) / cx**lx) + bc(cy, ly), f * b / cx**lx, ly, f * s]
        return np.array(image + ([] if shared else [lx]))

    for cy, cx in ((1e3, 1), (1e-3, 1), (1, 1e3), (1, 1e-3)):
        yc, xc = cy * y, cx * x
        image = image_of(best.x, cy, cx)
        n = len(best.x)
        jac = np.zeros((n, n))
        for k in range(n):
            e = np.eye(n)[k] * 1e-6 * max(1, abs(best.x[k]))
            jac[:, k] = (image_of(best.x + e, cy, cx) - image_of(best.x - e, cy, cx)) / (2 * e[k])
        r = minimize(nll, image, args=(shared, yc, xc), method="BFGS", options=dict(gtol=1e-9))
        p = r.x if r.fun < nll(image, shared, yc, xc) else image
        assert np.allclose(p, image, rtol=1e-6, atol=1e-9), (p, image)
        h = 1e-6 * np.maximum(1e-3, np.abs(p))
        g = [(nll(p + h[k] * np.eye(len(h))[k], shared, yc, xc) -
              nll(p - h[k] * np.eye(len(h))[k], shared, yc, xc)) / (2 * h[k]) for k in range(len(h))]
        print("  y x %g, x x %g" % (cy, cx), "logL %.10f" % -nll(p, shared, yc, xc),
              " ".join("%.10f" % v for v in p), "max|g| %.1e" % np.max(np.abs(g)))
        print("    stderr", " ".join("%.10g" % v for v in np.sqrt(np.diag(jac @ covariance @ jac.T))))

# The regressor alone transformed (boxcox(x)): y = a + b bc(x, l) + sigma e, no Jacobian; its
# maximum, and the image of that maximum with x times 1e-3 (polished by BFGS there).


def nll_x(p, x=x):
    a, b, l, s = p
    if s <= 0:
        return 1e10
    return -np.sum(norm.logpdf((y - a - b * bc(x, l)) / s) - np.log(s))


best = None
for start in ([1, 1, 1, 1], [2, 0.5, 0, 0.5], [3, 1, -1, 0.6]):
    r = minimize(nll_x, start, method="Nelder-Mead",
                 options=dict(xatol=1e-12, fatol=1e-13, maxiter=40000, maxfev=80000))
    r = minimize(nll_x, r.x, method="BFGS", options=dict(gtol=1e-10))
    if best is None or r.fun < best.fun:
        best = r
print("x alone logL %.10f" % -best.fun, " ".join("%.10f" % v for v in best.x))
a, b, l, s = best.x
image = np.array([a - b * bc(1e-3, l) / 1e-3**l, b / 1e-3**l, l, s])
r = minimize(nll_x, image, args=(1e-3 * x,), method="BFGS", options=dict(gtol=1e-9))
assert np.allclose(r.x, image, rtol=1e-6), (r.x, image)
print("  x x 0.001 logL %.10f" % -nll_x(image, 1e-3 * x), " ".join("%.10f" % v for v in image))
