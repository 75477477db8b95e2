#!/usr/bin/python3
# Reference values of the bivariate fits in run_drav_test.cpp: scipy maximisations of the
# bivariate probit of participation and college, and of the Tobit of hours (censored at 0) with
# the probit of college, on examples/data/psid1976.csv; the bivariate normal probabilities from
# scipy.stats.multivariate_normal.cdf. Standard errors: the square roots of the diagonal of the
# inverse of the Hessian, by central differences of the analytic gradient.
import sys

import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.special import owens_t
from scipy.stats import multivariate_normal, norm

# The line searches try points where a probability underflows; those values are rejected.
np.seterr(divide='ignore', invalid='ignore')
d = pd.read_csv(sys.argv[1] if len(sys.argv) > 1 else 'examples/data/psid1976.csv')
n = len(d)
X1 = np.column_stack([np.ones(n), d.age, d.education, d.youngkids, d.oldkids])
X2 = np.column_stack([np.ones(n), d.age, d.meducation, d.feducation])
q2 = np.where(d.college == 'yes', 1.0, -1.0)


def phi2(a, b, r):
    """Bivariate standard normal distribution function by Owen's T function (vectorised); the
    script checks it against scipy.stats.multivariate_normal.cdf at the estimates."""
    a, b, r = np.broadcast_arrays(np.asarray(a, float), np.asarray(b, float), np.asarray(r, float))
    s = np.sqrt(1 - r * r)
    with np.errstate(divide='ignore', invalid='ignore'):
        # at a zero argument the other slope is infinite: T(0, +-inf) = +-1/4
        ta = owens_t(a, np.where(a != 0, (b - r * a) / (a * s), np.sign(b - r * a) * 1e300))
        tb = owens_t(b, np.where(b != 0, (a - r * b) / (b * s), np.sign(a - r * b) * 1e300))
    half = np.where((a * b < 0) | ((a * b == 0) & (a + b < 0)), 0.5, 0.0)
    return 0.5 * norm.cdf(a) + 0.5 * norm.cdf(b) - ta - tb - half


def phi2_scipy(a, b, r):
    return np.array([multivariate_normal.cdf([a[i], b[i]], mean=[0, 0],
                                             cov=[[1, r[i]], [r[i], 1]], abseps=1e-14,
                                             releps=1e-14) for i in range(len(a))])


def terms(a, b, r):
    """P = Phi2(a, b; r) and its derivatives by a, b and r."""
    s = np.sqrt(1 - r * r)
    p = phi2(a, b, r)
    da = norm.pdf(a) * norm.cdf((b - r * a) / s)
    db = norm.pdf(b) * norm.cdf((a - r * b) / s)
    dr = np.exp(-(a * a - 2 * r * a * b + b * b) / (2 * s * s)) / (2 * np.pi * s)
    return p, da, db, dr


# Bivariate probit: t = (b1, b2, rho).
q1 = np.where(d.participation == 'yes', 1.0, -1.0)


def probit_nll(t):
    a, b, r = q1 * (X1 @ t[:5]), q2 * (X2 @ t[5:9]), q1 * q2 * t[9]
    return -np.sum(np.log(phi2(a, b, r)))


def probit_grad(t):
    a, b, r = q1 * (X1 @ t[:5]), q2 * (X2 @ t[5:9]), q1 * q2 * t[9]
    p, da, db, dr = terms(a, b, r)
    return -np.concatenate([X1.T @ (q1 * da / p), X2.T @ (q2 * db / p), [np.sum(q1 * q2 * dr / p)]])


# Tobit of hours censored at 0 with the probit of college: t = (b1, sigma, b2, rho).
h = d.hours.values.astype(float)
cen = h <= 0


def tobit_nll(t):
    b1, s, b2, rho = t[:5], t[5], t[6:10], t[10]
    xb1, xb2 = X1 @ b1, X2 @ b2
    e = (h - xb1) / s
    c = np.sqrt(1 - rho * rho)
    m = q2 * (xb2 + rho * e) / c
    seen = -np.log(s) + norm.logpdf(e) + norm.logcdf(m)
    # y* <= 0 and the probit's side: Phi2(-xb1 / s, q2 xb2; -q2 rho)
    hidden = np.log(phi2(-xb1 / s, q2 * xb2, -q2 * rho))
    return -np.sum(np.where(cen, hidden, seen))


def numeric_grad(f, t, step=1e-6):
    g = np.zeros_like(t)
    for k in range(len(t)):
        u, v = t.copy(), t.copy()
        u[k] += step
        v[k] -= step
        g[k] = (f(u) - f(v)) / (2 * step)
    return g


def hessian(g, t, step=1e-5):
    H = np.zeros((len(t), len(t)))
    for k in range(len(t)):
        u, v = t.copy(), t.copy()
        u[k] += step
        v[k] -= step
        H[:, k] = (g(u) - g(v)) / (2 * step)
    return (H + H.T) / 2


def newton(f, g, t, steps=6):
    for _ in range(steps):
        t = t - np.linalg.solve(hessian(g, t), g(t))
    return t


np.set_printoptions(precision=15)
t = minimize(probit_nll, np.zeros(10), jac=probit_grad, method='BFGS', options={'gtol': 1e-6}).x
t = newton(probit_nll, probit_grad, t)
tp = t
print('bivariate probit', repr(t), 'logL %.12f' % -probit_nll(t))
print('  std errors', repr(np.sqrt(np.diag(np.linalg.inv(hessian(probit_grad, t))))))
print('  max |gradient|', np.max(np.abs(probit_grad(t))))
# The outer product of the observations' gradients (COVEST=OP).
a, b, r = q1 * (X1 @ t[:5]), q2 * (X2 @ t[5:9]), q1 * q2 * t[9]
p, da, db, dr = terms(a, b, r)
G = np.column_stack([X1 * (q1 * da / p)[:, None], X2 * (q2 * db / p)[:, None], q1 * q2 * dr / p])
print('  outer-product std errors', repr(np.sqrt(np.diag(np.linalg.inv(G.T @ G)))))

# Start: least squares for hours, the college equation of the probit fit above, rho 0. BFGS
# runs on log sigma and atanh rho (so that both stay in range), each parameter divided by the
# size of its start; Newton steps on the parameters end it.
free = lambda v: np.concatenate([v[:5], [np.exp(v[5])], v[6:10], [np.tanh(v[10])]])
t0 = np.concatenate([np.linalg.lstsq(X1, h, rcond=None)[0], [np.log(np.std(h))], tp[5:9], [0.0]])
size = np.abs(t0) + 0.1
for _ in range(3):
    v = minimize(lambda w: tobit_nll(free(w * size)), t0 / size, method='BFGS',
                 options={'gtol': 1e-6, 'maxiter': 5000}).x
    t0 = v * size
t = free(t0)
g = lambda u: numeric_grad(tobit_nll, u * scale) * scale
scale = np.abs(t) + 1e-3  # Newton steps on the relative scale of each parameter
u = newton(lambda v: tobit_nll(v * scale), g, t / scale, 5)
t = u * scale
print('tobit + probit', repr(t), 'logL %.12f' % -tobit_nll(t))
print('  max |relative gradient|', np.max(np.abs(g(u))))

# The distribution function against scipy's multivariate normal at the probit estimates.
a, b = q1 * (X1 @ tp[:5]), q2 * (X2 @ tp[5:9])
r = q1 * q2 * tp[9]
print('  max |Owen - multivariate_normal.cdf|', np.max(np.abs(phi2(a, b, r) - phi2_scipy(a, b, r))))
