"""Reference of the maxima of two models of the log UK driver deaths (examples/data/
ukdriverdeaths_month.csv, column logdeaths, 192 months) whose searches end near a variance's
bound 0, from a likelihood of its own (numpy, scipy):

A. irregular, level, a trigonometric season of 12 and a random-walk coefficient on the seat-belt
   law (RANDOMREG law): the law's variance has its maximum on the bound 0.
B. irregular, level, a trigonometric season of 12 and the law through x_t = d x_(t-1) + w law_t,
   x_0 = 0 (TF law / NUM=0 DEN=1 TFSTART=0): the season's variance has its maximum inside,
   though the likelihood hardly changes from 0 to it.

The likelihood is de Jong's diffuse likelihood: the Kalman filter from a zero initial state over
the series and over the columns of the initial states (and of a regressor's coefficient), every
nonstationary state diffuse,
  logL = -0.5 [(n - d) log 2 pi + sum log F_t + q - s' S^-1 s + log |S|],
which is the exact diffuse likelihood here (its diffuse part has F_inf free of the variances).
Both searches run in the log variances (Nelder-Mead), the bound case with the variance held at
0; the derivative on the bound is a one-sided difference. Multiplying the series by c multiplies
the variances by c^2 and the regression coefficient w by c, and shifts logL by -(n - d) log c
with n - d = 179 (d = 13 in both: level, eleven season states, the law's coefficient).
The standard errors are those of the inverse of the negative Hessian (central differences) in
the variances themselves, the bound variance left out.
Run: /usr/bin/python3 tests/procs/ucm_variance_bounds_reference.py"""
import math

import numpy as np
from scipy.optimize import minimize

data = np.genfromtxt("examples/data/ukdriverdeaths_month.csv", delimiter=",", names=True,
                     dtype=None, encoding=None)
keep = ~np.isnan(data["logdeaths"])
y = data["logdeaths"][keep]
law = data["law"][keep].astype(float)
n = len(y)


def season_system(s=12):
    m = s - 1
    T = np.zeros((m, m))
    Z = np.zeros(m)
    k = 0
    for j in range(1, s // 2 + 1):
        lam = 2 * math.pi * j / s
        if 2 * j == s:
            T[k, k] = -1.0
            Z[k] = 1.0
            k += 1
        else:
            T[k:k + 2, k:k + 2] = [[math.cos(lam), math.sin(lam)], [-math.sin(lam), math.cos(lam)]]
            Z[k] = 1.0
            k += 2
    return T, Z


def loglik(irregular, level, season, coefficient=None, exog=None, estimates=False):
    """Level, season and (with `coefficient`) a random-walk coefficient on the law; `exog` a
    fixed regressor whose coefficient is diffuse. With `estimates` the GLS estimates of the
    diffuse elements instead (the regressor's coefficient last)."""
    Ts, Zs = season_system()
    m = 1 + 11 + (1 if coefficient is not None else 0)
    T = np.zeros((m, m))
    T[0, 0] = 1.0
    T[1:12, 1:12] = Ts
    Q = np.zeros((m, m))
    Q[0, 0] = level
    Q[1:12, 1:12] = np.eye(11) * season
    Zc = np.zeros(m)
    Zc[0] = 1.0
    Zc[1:12] = Zs
    if coefficient is not None:
        T[12, 12] = 1.0
        Q[12, 12] = coefficient
    kx = 0 if exog is None else 1
    d = m + kx
    a = np.zeros(m)
    A = np.zeros((m, d))
    A[:, :m] = np.eye(m)
    P = np.zeros((m, m))
    logF = q = 0.0
    s = np.zeros(d)
    S = np.zeros((d, d))
    for t in range(n):
        Z = Zc.copy()
        if coefficient is not None:
            Z[12] = law[t]
        v = y[t] - Z @ a
        V = -(Z @ A)
        if kx:
            V[m] -= exog[t]
        F = Z @ P @ Z + irregular
        K = T @ P @ Z / F
        logF += math.log(F)
        q += v * v / F
        s += V * v / F
        S += np.outer(V, V) / F
        a = T @ a + K * v
        A = T @ A + np.outer(K, V)
        P = T @ P @ (T - np.outer(K, Z)).T + Q
    if estimates:
        return -np.linalg.solve(S, s)
    return -0.5 * ((n - d) * math.log(2 * math.pi) + logF + q - s @ np.linalg.solve(S, s)
                   + np.linalg.slogdet(S)[1])


def transfer(dd):
    x = np.zeros(n)
    prev = 0.0
    for t in range(n):
        prev = dd * prev + law[t]
        x[t] = prev
    return x


def search(f, start):
    r = minimize(f, start, method="Nelder-Mead",
                 options=dict(xatol=1e-9, fatol=1e-11, maxiter=40000, maxfev=40000))
    return r.x, -r.fun


def standard_errors(f, x, rel=1e-3):
    k = len(x)
    H = np.zeros((k, k))
    h = np.abs(x) * rel
    for i in range(k):
        for j in range(k):
            ei = np.zeros(k)
            ej = np.zeros(k)
            ei[i] = h[i]
            ej[j] = h[j]
            H[i, j] = (f(x + ei + ej) - f(x + ei - ej) - f(x - ei + ej) + f(x - ei - ej)) / (
                4 * h[i] * h[j])
    return np.sqrt(np.diag(np.linalg.inv(-H)))


# A: the law's variance on its bound.
u, la = search(lambda u: -loglik(*np.exp(u), coefficient=0.0), np.log([0.0036, 0.00047, 7e-7]))
va = np.exp(u)
print("A  logL %.6f  irregular %.8g  level %.8g  season %.8g" % (la, *va))
for h in (1e-8, 1e-7):
    print("A  dlogL/d(law variance) at 0, step %g: %.2f" % (
        h, (loglik(*va, coefficient=h) - loglik(*va, coefficient=0.0)) / h))
print("A  standard errors", standard_errors(lambda x: loglik(*x, coefficient=0.0), va))
print("A  logL at the law variance 1e-6 (what the search used to report): %.6f"
      % loglik(*va, coefficient=1e-6))

# B: the season's variance inside.
fb = lambda u: -loglik(np.exp(u[0]), np.exp(u[1]), np.exp(u[2]), exog=transfer(np.tanh(u[3])))
u, lb = search(fb, [math.log(0.00375), math.log(0.00047), math.log(1e-7), math.atanh(-0.34)])
vb = [math.exp(u[0]), math.exp(u[1]), math.exp(u[2]), math.tanh(u[3])]
print("B  logL %.6f  irregular %.8g  level %.8g  season %.8g  denominator %.8g" % (lb, *vb))
print("B  the law's coefficient w %.8g" % loglik(*vb[:3], exog=transfer(vb[3]), estimates=True)[-1])
u0, lb0 = search(lambda u: -loglik(np.exp(u[0]), np.exp(u[1]), 0.0, exog=transfer(np.tanh(u[2]))),
                 [math.log(0.00375), math.log(0.00047), math.atanh(-0.34)])
v0 = [math.exp(u0[0]), math.exp(u0[1]), 0.0, math.tanh(u0[2])]
print("B  on the season's bound: logL %.6f  irregular %.8g  level %.8g  denominator %.8g"
      % (lb0, v0[0], v0[1], v0[3]))
print("B  dlogL/d(season variance) at 0: %.1f" % (
    (loglik(v0[0], v0[1], 1e-9, exog=transfer(v0[3])) - lb0) / 1e-9))
