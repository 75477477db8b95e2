#!/usr/bin/env python3
"""Reference values of ldv_probability_test.cpp, ldv_special_functions_test.cpp and
ldv_sweep_test.cpp, computed independently with mpmath (50 digits), scipy and numpy.

Run: python3 tests/procs/limdep/ldv_numerics_reference.py
Prints C++ initialiser rows that the tests hold verbatim.
"""
import mpmath as mp
import numpy as np
import scipy.special as sps
import scipy.stats as st

mp.mp.dps = 50
phi = mp.npdf
Phi = mp.ncdf


def g(x):
    return repr(float(x))


def row(*values):
    return "{" + ", ".join(g(v) if not isinstance(v, int) else str(v) for v in values) + "},"


def section(name):
    print(f"\n// {name}")


# ---- Normal -log terms: mode, z, value, d1, d2 (modes 0, -1, -2) --------------------------
section("normal -log: mode, z, value, d/dz, d2/dz2")
for mode in (-1, -2):
    for z in (-40, -20.5, -10.5, -9.9999, -6.5, -5.9, -1.5, 0, 0.5, 5.9, 6.5, 9.9999, 10, 20.5, 40):
        z = mp.mpf(z)
        # -log Phi(c) with c = -z (mode -1) or z (mode -2); through the other tail for c > 0,
        # where Phi(c) can lie within 1e-50 of 1
        G = lambda c: -mp.log1p(-Phi(-c)) if c > 0 else -mp.log(Phi(c))
        f = lambda t: G(-t if mode == -1 else t)
        print(row(mode, z, f(z), mp.diff(f, z), mp.diff(f, z, 2)))

# ---- Normal intervals: m, h, value, d/dm, d/dh ---------------------------------------------
section("normal interval -log: m, h, value, d/dm, d/dh")
for m, h in ((0, 1), (3, 0.5), (-3, 0.5), (-5, 1), (1.5, 0.001)):
    m, h = mp.mpf(m), mp.mpf(h)
    f = lambda a, b: -mp.log(Phi(a + b) - Phi(a - b))
    print(row(m, h, f(m, h), mp.diff(lambda a: f(a, h), m), mp.diff(lambda b: f(m, b), h)))

section("normal interval below the guard: m, h, P")
m, h = mp.mpf(-7.5), mp.mpf(0.01)
print(row(m, h, Phi(m + h) - Phi(m - h)))

# ---- Logistic -log terms -------------------------------------------------------------------
F = lambda x: 1 / (1 + mp.exp(-x))
dens = lambda x: F(x) * (1 - F(x))
section("logistic -log: mode, z, value, d/dz, d2/dz2")
for mode in (0, -1, -2):
    for z in (-700, -30, -2.5, -0.25, 0, 0.25, 2.5, 30, 700):
        z = mp.mpf(z)
        # exact forms in log(1 + e^t), which keep every digit at +-700
        f = {0: lambda t: abs(t) + 2 * mp.log1p(mp.exp(-abs(t))),
             -1: lambda t: mp.log1p(mp.exp(t)), -2: lambda t: mp.log1p(mp.exp(-t))}[mode]
        print(row(mode, z, f(z), mp.diff(f, z), mp.diff(f, z, 2)))

# (-40, 2) lies below the tail guard: its value and derivatives are the exact ones
section("logistic interval -log: m, h, value, d/dm, d/dh")
for m, h in ((0, 1), (3, 0.5), (-3, 0.5), (-40, 2), (2, 1e-9), (1, 30)):
    m, h = mp.mpf(m), mp.mpf(h)
    f = lambda a, b: -mp.log(F(a + b) - F(a - b))
    print(row(m, h, f(m, h), mp.diff(lambda a: f(a, h), m), mp.diff(lambda b: f(m, b), h)))

section("plain probabilities: lower, upper, normal, logistic")
for lo, up in ((-1, 2), (5, 6), (-9, -8), (30, 31), (-0.5, 0.25)):
    lo, up = mp.mpf(lo), mp.mpf(up)
    normal = Phi(-lo) - Phi(-up) if lo > 0 else Phi(up) - Phi(lo)
    print(row(lo, up, normal, F(up) - F(lo)))


# ---- Bivariate normal ----------------------------------------------------------------------
def Phi2(a, b, r):
    """P(X <= a, Y <= b) by quadrature of phi(x) Phi((b - r x) / sqrt(1 - r^2))."""
    s = mp.sqrt(1 - r * r)
    f = lambda x: phi(x) * Phi((b - r * x) / s)
    # Split where the conditional probability turns, which is sharp for |r| near 1.
    pts = {a}
    if r != 0:
        knee = b / r
        pts |= {knee + d for d in (-1, -0.1, -0.01, -0.001, 0, 0.001, 0.01, 0.1, 1)}
    return mp.quad(f, [-mp.inf] + sorted(x for x in pts if x <= a))


def rect(r, s1, s2, k1, k2):
    def bounds(k, s):
        if k == -3:
            return s[0], s[1]
        if k == -2:
            return -mp.inf, s[0]
        return s[0], mp.inf  # -1

    (l1, u1), (l2, u2) = bounds(k1, s1), bounds(k2, s2)
    tot = mp.mpf(0)
    for a, sa in ((u1, 1), (l1, -1)):
        for b, sb in ((u2, 1), (l2, -1)):
            if a == -mp.inf or b == -mp.inf:
                continue
            if a == mp.inf and b == mp.inf:
                tot += sa * sb
            elif a == mp.inf:
                tot += sa * sb * Phi(b)
            elif b == mp.inf:
                tot += sa * sb * Phi(a)
            else:
                tot += sa * sb * Phi2(a, b, r)
    return tot


section("bivariate rectangles: k1, k2, rho, slots[4], value, d/drho, d/dslots[4]")
for k1, k2, r, s in ((-3, -3, 0.5, (-1, 0.5, -0.3, 1.2)), (-2, -1, -0.7, (0.4, 0, -0.8, 0)),
                     (-1, -2, 0.3, (0.2, 0, 1.1, 0)), (-1, -1, 0.99999, (-0.5, 0, -0.4, 0)),
                     (-3, -2, -0.9999, (-2, 1, 0.7, 0)), (-1, -3, 0.6, (1.5, 0, -1, 2)),
                     (-2, -2, 0.2, (40, 0, 40, 0)), (-2, -2, 0.99999, (0.3, 0, 0.3, 0)),
                     (-3, -1, -0.99999, (-0.5, 1, -0.2, 0))):
    s = [mp.mpf(x) for x in s]
    r = mp.mpf(r)

    def val(rr, ss):
        return -mp.log(rect(rr, ss[0:2], ss[2:4], k1, k2))

    v = val(r, s)
    dr = mp.diff(lambda t: val(t, s), r)
    ds = []
    for i in range(4):
        used = i in (0, 1) and (k1 == -3 or i == 0) or i in (2, 3) and (k2 == -3 or i == 2)
        if not used:
            ds.append(0.0)
            continue
        ds.append(mp.diff(lambda t: val(r, s[:i] + [t] + s[i + 1:]), s[i]))
    print(row(k1, k2, r, *s, v, dr, *ds))

section("bivariate with a point value: k1, k2, rho, slots[4], value, d/drho, d/dslots[4]")


def point_term(k1, k2, r, s):
    # -log of phi2 at points, or phi(x) times the conditional probability of the other.
    if k1 == 0 and k2 == 0:
        z1, z2 = s[0], s[2]
        d = 1 - r * r
        return mp.log(2 * mp.pi) + mp.log(d) / 2 + (z1 * z1 - 2 * r * z1 * z2 + z2 * z2) / (2 * d)
    if k1 == 0:
        x, lim, k = s[0], s[2:4], k2
    else:
        x, lim, k = s[2], s[0:2], k1
    sd = mp.sqrt(1 - r * r)
    mu = r * x
    if k == -3:
        p = Phi((lim[1] - mu) / sd) - Phi((lim[0] - mu) / sd)
    elif k == -2:
        p = Phi((lim[0] - mu) / sd)
    else:
        p = 1 - Phi((lim[0] - mu) / sd)
    return -mp.log(phi(x) * p)


for k1, k2, r, s in ((0, 0, 0.4, (1.2, 0, -0.7, 0)), (0, -2, 0.6, (0.8, 0, 0.3, 0)),
                     (-1, 0, -0.5, (1.0, 0, -0.4, 0)), (0, -3, 0.7, (-0.3, 0, -1, 0.5)),
                     (-3, 0, -0.8, (-0.2, 1.4, 2.0, 0))):
    s = [mp.mpf(x) for x in s]
    r = mp.mpf(r)
    v = point_term(k1, k2, r, s)
    dr = mp.diff(lambda t: point_term(k1, k2, t, s), r)
    ds = []
    for i in range(4):
        used = i in (0, 1) and (k1 == -3 or i == 0) or i in (2, 3) and (k2 == -3 or i == 2)
        ds.append(mp.diff(lambda t: point_term(k1, k2, r, s[:i] + [t] + s[i + 1:]), s[i])
                  if used else 0.0)
    print(row(k1, k2, r, *s, v, dr, *ds))

# ---- Special functions ---------------------------------------------------------------------
section("log Phi: x, log Phi, inverse Mills, its derivative")
for x in (-40, -12, -5, -4.99, -1, 0, 1, 4.99, 5, 12, 40):
    x = mp.mpf(x)
    lam = phi(x) / Phi(x)
    print(row(x, mp.log(Phi(x)), lam, -lam * (x + lam)))

section("tail probability: z, nu, 1 - I(min(1, z^2/nu); 1/2, (nu-1)/2)")
for z, nu in ((0.5, 3), (1.7, 10), (2.5, 40.5), (0.01, 2), (5, 20)):
    x = min(1, z * z / nu)
    print(row(z, nu, 1 - mp.betainc(0.5, (nu - 1) / 2, 0, x, regularized=True)))

section("inverse incomplete beta: p, a, b, x")
for p, a, b in ((0.05, 2, 3), (0.9, 2.5, 7), (0.3, 0.5, 0.5), (1e-6, 0.7, 4), (0.5, 20, 30),
                (0.999, 3, 1.5)):
    print(row(p, a, b, sps.betaincinv(a, b, p)))

section("F quantiles: p (lower tail), nu1, nu2, quantile")
for p, n1, n2 in ((0.95, 3, 20), (0.5, 7, 7), (0.99, 1, 5), (0.05, 10, 4), (0.9, 120, 60)):
    print(row(p, n1, n2, st.f.ppf(p, n1, n2)))

section("digamma: x, psi(x)")
for x in (1, 0.5, 1e-8, 3.7, 19.99, 20, 250.5, -0.5, -2.25, -30.5):
    print(row(x, mp.digamma(x)))

section("trigamma: x, psi'(x)")
for x in (1, 0.5, 1e-4, 3.7, 5.5, 6, 24.9, 25.5, 1e6, -0.5, -2.25, -30.5):
    print(row(x, mp.psi(1, x)))

section("Bessel K of order 1/4: x, K(x)")
for x in (1e-10, 0.01, 0.4999, 0.5, 1, 2.5, 4.999, 5, 10, 50, 300, 700):
    print(row(x, mp.besselk(mp.mpf(1) / 4, x)))


def cvm(w):
    """Anderson and Darling's series of the limiting distribution of W^2."""
    w = mp.mpf(w)
    s = mp.mpf(0)
    for j in range(60):
        c = mp.gamma(j + mp.mpf(1) / 2) / (mp.gamma(mp.mpf(1) / 2) * mp.factorial(j))
        u = (4 * j + 1) ** 2 / (16 * w)
        s += c * mp.sqrt(4 * j + 1) * mp.exp(-u) * mp.besselk(mp.mpf(1) / 4, u)
    return s / (mp.pi * mp.sqrt(w))


section("Cramer-von Mises limiting distribution: w, P(W <= w)")
for w in (0.02, 0.1, 0.461, 1.0, 2.5):
    print(row(w, cvm(w)))
section("Cramer-von Mises quantiles: p, w")
for p in (0.5, 0.95, 0.99):
    print(row(p, mp.findroot(lambda w: cvm(w) - p, (0.1, 2), solver='anderson')))

# ---- Sweep and generalised inverses --------------------------------------------------------


def packed(M):
    n = M.shape[0]
    return [M[i, j] for i in range(n) for j in range(i + 1)]


def show(name, values):
    print(f"{name} = {{" + ", ".join(repr(float(v)) for v in values) + "};")


section("sweep references (numpy)")
A = np.array([[4.0, 2, 0.6, 1], [2, 5, 1.5, -1], [0.6, 1.5, 3, 0.2], [1, -1, 0.2, 2.5]])
show("kSpdInverse", packed(np.linalg.inv(A)))
X = np.array([[1, 0.5, 2], [1, -1.2, 0.3], [1, 2.2, -0.7], [1, 0.1, 1.1], [1, -0.4, -2], [1, 1.7, 0.4]])
y = np.array([1.3, -0.2, 2.9, 0.8, -1.1, 2.2])
coef, rss, _, _ = np.linalg.lstsq(X, y, rcond=None)
show("kBorderedCoefficients", coef)
show("kBorderedRss", rss)
show("kBorderedInverseXtX", packed(np.linalg.inv(X.T @ X)))
S = np.array([[2.0, 1, 3], [1, 3, 4], [3, 4, 7]])  # third column = first + second
show("kSingularPinv", packed(np.linalg.pinv(S)))
P = A
Q = np.array([[1.0, 0.3, -0.2, 0], [0.3, 2, 0.4, 0.1], [-0.2, 0.4, 1.5, -0.3], [0, 0.1, -0.3, 0.8]])
show("kSandwich", packed(P @ Q @ P))

# ---- Per-observation terms (ldv_contribution_test.cpp) -------------------------------------
# s = -sigma d(term)/d(xb) (the score factor of the regressors), t = d(term)/d(sigma).


def with_scores(term, xb, sigma):
    return (term(xb, sigma), -sigma * mp.diff(lambda b: term(b, sigma), xb),
            mp.diff(lambda s: term(xb, s), sigma))


def trunc_prob(code, lo, up, xb, sigma):
    if code == -1:
        return 1 - Phi((lo - xb) / sigma)
    if code == -2:
        return Phi((up - xb) / sigma)
    return Phi((up - xb) / sigma) - Phi((lo - xb) / sigma)


section("continuous: y, xb, sigma, code, lower, upper, jacobian, term, s, t")
for y, xb, sigma, code, lo, up, jac in ((1.5, 0.25, 1.3, 0, 0, 0, 0.2), (1, 0, 1, -1, 0, 0, 0),
                                        (2.5, 1, 1.5, -3, 0, 4, 0), (0.3, 0.5, 2, -2, 0, 1, 0),
                                        (3, 2, 0.5, -1, 1.5, 0, 0)):
    y, xb, sigma, lo, up, jac = (mp.mpf(v) for v in (y, xb, sigma, lo, up, jac))

    def term(b, s):
        z = (y - b) / s
        value = mp.log(s) + z * z / 2 + mp.log(2 * mp.pi) / 2
        return value - jac if code == 0 else value + mp.log(trunc_prob(code, lo, up, b, s))

    print(row(y, xb, sigma, code, lo, up, jac, *with_scores(term, xb, sigma)))

section("censored: y, xb, sigma, code, term, s, t")
for y, xb, sigma, code in ((0, 1.2, 0.8, -2), (5, 3.1, 1.7, -1), (0.7, 0.2, 1.1, 0), (0, 40, 1, -2)):
    y, xb, sigma = mp.mpf(y), mp.mpf(xb), mp.mpf(sigma)

    def term(b, s):
        z = (y - b) / s
        if code == 0:
            return mp.log(s) + z * z / 2 + mp.log(2 * mp.pi) / 2
        return -mp.log(Phi(z) if code == -2 else 1 - Phi(z))

    print(row(y, xb, sigma, code, *with_scores(term, xb, sigma)))

section("ordinal: logistic, code, lower, upper, xb, sigma, term, s, t")
for logistic in (0, 1):
    cdf = F if logistic else Phi
    for code, lo, up, xb, sigma in ((-3, -0.5, 1.2, 0.3, 1), (-3, 0.4, 2.5, -0.6, 1.7),
                                    (-2, 0, 0, 0.7, 1), (-1, 0, 0, 0.7, 1), (-1, 1.1, 0, -0.2, 0.6)):
        lo, up, xb, sigma = (mp.mpf(v) for v in (lo, up, xb, sigma))

        def term(b, s):
            if code == -3:
                return -mp.log(cdf((up - b) / s) - cdf((lo - b) / s))
            return -mp.log(cdf((lo - b) / s) if code == -2 else 1 - cdf((lo - b) / s))

        print(row(logistic, code, lo, up, xb, sigma, *with_scores(term, xb, sigma)))


def composed_density(e, su, sv, mu, dist, cost):
    """Density of v - u (production) or v + u (cost) by quadrature over the inefficiency u."""
    if dist == 1:
        fu = lambda u: mp.exp(-u / su) / su
    elif dist == 2:
        fu = lambda u: 2 * phi(u / su) / su
    else:
        fu = lambda u: phi((u - mu) / su) / (su * Phi(mu / su))
    g = -1 if cost else 1
    return mp.quad(lambda u: phi((e + g * u) / sv) / sv * fu(u), [0, su, 5 * su + 5 * sv, mp.inf])


section("frontier: dist, cost, y, xb, sigmaV, sigmaU, mu, term, d/dxb, d/dsigmaV, d/dsigmaU, d/dmu")
mp.mp.dps = 30
for dist, cost, y, xb, sv, su, mu in ((1, 0, 1.0, 1.4, 0.5, 0.8, 0), (1, 1, 2.2, 1.6, 0.7, 0.4, 0),
                                      (2, 0, 0.3, 0.9, 0.6, 1.1, 0), (2, 1, 1.9, 1.2, 0.4, 0.9, 0),
                                      (3, 0, 0.5, 0.8, 0.5, 0.7, 0.3), (3, 1, 2.0, 1.1, 0.6, 0.5, -0.4)):
    y, xb, sv, su, mu = (mp.mpf(v) for v in (y, xb, sv, su, mu))
    T = lambda b, a, c, m: -mp.log(composed_density(y - b, c, a, m, dist, cost))
    print(row(dist, cost, y, xb, sv, su, mu, T(xb, sv, su, mu),
              mp.diff(lambda b: T(b, sv, su, mu), xb), mp.diff(lambda a: T(xb, a, su, mu), sv),
              mp.diff(lambda c: T(xb, sv, c, mu), su),
              mp.diff(lambda m: T(xb, sv, su, m), mu) if dist == 3 else 0.0))
