"""Independent reference for the sample-selection likelihood tests: the wage-offer model of
married women (log wage on education, experience and its square, observed where the woman works,
with the participation probit on non-wife income, education, experience, its square, age and the
numbers of young and older children) fitted by maximising the full-information likelihood with
scipy, on examples/data/psid1976_lwage.csv.

  -log L_i = -log Phi(-x_i'g)                                  not working
  -log L_i = log s + 0.5 e^2 + 0.5 log(2 pi)
             - log Phi((x_i'g + rho e) / sqrt(1 - rho^2)),
             e = (y_i - z_i'b) / s                              working

Prints the closed-form values of the twelve-observation cases (print_case_values), then the
estimates, the log likelihood and the standard errors from the inverse of the Hessian by central
differences of the analytic gradient (itself checked against differences of -log L), the
time of one fit, and the fit of a binary outcome with selection (binary_outcome_fit).
Run: /usr/bin/python3 tests/procs/limdep/ldv_kernel_sel_reference.py
"""
import csv
import os
import time

import numpy as np
from scipy import integrate, optimize, special, stats

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "..", "..", "examples", "data", "psid1976_lwage.csv")
with open(data, newline="") as f:
    rows = list(csv.DictReader(f))
works = np.array([r["participation"] == "yes" for r in rows])
num = lambda k: np.array([float(r[k]) if r[k] != "" else np.nan for r in rows])
one = np.ones(len(rows))
Z = np.column_stack([one, num("nwifeinc"), num("education"), num("experience"), num("expersq"),
                     num("age"), num("youngkids"), num("oldkids")])
X = np.column_stack([one, num("education"), num("experience"), num("expersq")])[works]
y = num("lwage")[works]


def negloglik(theta):
    b, s, g, rho = theta[:4], theta[4], theta[5:13], theta[13]
    zg = Z @ g
    e = (y - X @ b) / s
    q = np.sqrt(1 - rho * rho)
    out = -stats.norm.logcdf(-zg[~works]).sum()
    out += (np.log(s) + 0.5 * e * e + 0.5 * np.log(2 * np.pi)
            - stats.norm.logcdf((zg[works] + rho * e) / q)).sum()
    return out


def gradient(theta):
    """The analytic gradient of negloglik, derived by hand: with m = phi(a) / Phi(a),
    a = (z'g + rho e) / q and q = sqrt(1 - rho^2), a working woman adds
    d/db = -e x / s + m rho x / (q s), d/ds = 1 / s - e^2 / s + m rho e / (q s),
    d/dg = -m z / q, d/drho = -m (e + rho z'g) / q^3; one who does not work adds
    d/dg = z phi(-z'g) / Phi(-z'g)."""
    b, s, g, rho = theta[:4], theta[4], theta[5:13], theta[13]
    zg = Z @ g
    e = (y - X @ b) / s
    q = np.sqrt(1 - rho * rho)
    zw = zg[works]
    a = (zw + rho * e) / q
    m = np.exp(stats.norm.logpdf(a) - stats.norm.logcdf(a))
    l0 = np.exp(stats.norm.logpdf(-zg[~works]) - stats.norm.logcdf(-zg[~works]))
    out = np.zeros(14)
    out[:4] = X.T @ (-e / s + m * rho / (q * s))
    out[4] = np.sum(1 / s - e * e / s + m * rho * e / (q * s))
    out[5:13] = Z[works].T @ (-m / q) + Z[~works].T @ l0
    out[13] = np.sum(-m * (e + rho * zw) / q ** 3)
    return out


def fit():
    """BFGS with the analytic gradient from least squares and rho = 0, then Newton steps on the
    Hessian by central differences of the gradient until the step is negligible."""
    ols = np.linalg.lstsq(X, y, rcond=None)[0]
    s0 = np.sqrt(np.mean((y - X @ ols) ** 2))
    start = np.concatenate([ols, [s0], np.zeros(8), [0.0]])
    result = optimize.minimize(negloglik, start, jac=gradient, method="BFGS",
                               options={"gtol": 1e-8, "maxiter": 5000})
    theta = result.x
    for _ in range(5):
        step = np.linalg.solve(hessian(theta), gradient(theta))
        theta = theta - step
        if np.max(np.abs(step)) < 1e-13:
            break
    return theta


def hessian(x):
    """Central differences of the analytic gradient, step 1e-5 max(1, |x_k|), symmetrised."""
    n = len(x)
    H = np.zeros((n, n))
    for k in range(n):
        h = 1e-5 * max(1.0, abs(x[k]))
        up, down = x.copy(), x.copy()
        up[k] += h
        down[k] -= h
        H[:, k] = (gradient(up) - gradient(down)) / (2 * h)
    return 0.5 * (H + H.T)


def check_gradient(theta):
    """The largest relative difference between the analytic gradient and central differences of
    -log L (step 1e-7 max(1, |x_k|))."""
    worst = 0
    analytic = gradient(theta)
    for k in range(len(theta)):
        h = 1e-7 * max(1.0, abs(theta[k]))
        up, down = theta.copy(), theta.copy()
        up[k] += h
        down[k] -= h
        numeric = (negloglik(up) - negloglik(down)) / (2 * h)
        worst = max(worst, abs(numeric - analytic[k]) / (1 + abs(analytic[k])))
    return worst


# Twelve observations for the closed forms of each kind of selection and outcome equation at
# fixed parameters (the values the unit test checks). Design (1, x, z); the selection equation
# has all three, the outcome (1, x). Parameters: selection coefficients (0.2, 0.7, -0.4), a
# continuous selection equation's sigma 1.3, the second threshold of the ordinal one 0.9; outcome
# coefficients (0.3, 0.8), sigma 0.9, rho 0.4; the second outcome (-0.1, 0.5), sigma 1.2, no
# correlation.
SX = np.array([-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6])
SZ = np.array([0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0])
SB = np.array([0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0])
SK = np.array([0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0])
SY = np.array([0.5, -0.3, 1.2, 0.4, 1.7, 2.2, -0.6, 3.1, 0.3, 0.8, 2.9, -0.2])
SC = np.array([0.9, -0.4, 1.3, 0.2, -0.7, 1.8, 0.6, 2.4, -1.1, 0.5, 1.6, 0.1])
SW = np.array([1.0, 2.0, 0.5, 1.5, 1.0, 1.0, 0.8, 1.2, 1.0, 2.0, 0.6, 0.5])
SF = np.array([1, 2, 1, 1, 3, 1, 1, 2, 1, 1, 1, 2], dtype=float)
XS = 0.2 + 0.7 * SX - 0.4 * SZ
XO = 0.3 + 0.8 * SX
X2 = -0.1 + 0.5 * SX
SIG_S, MU1, SIG, RHO, SIG2 = 1.3, 0.9, 0.9, 0.4, 1.2
Phi = stats.norm.cdf
logPhi = stats.norm.logcdf
R = np.sqrt(1 - RHO * RHO)


def Phi2(a, b, r):
    # By quadrature of phi(t) Phi((b - r t) / sqrt(1 - r^2)) over t < a, to near double
    # precision (multivariate_normal.cdf stops at about 1e-6).
    q = np.sqrt(1 - r * r)
    value, _ = integrate.quad(lambda t: stats.norm.pdf(t) * Phi((b - r * t) / q), -np.inf, a,
                              epsabs=1e-15, epsrel=1e-13, limit=200)
    return value


def normal_point(y, xb, s):  # -log of the normal density of y
    e = (y - xb) / s
    return np.log(s) + 0.5 * e * e + 0.5 * np.log(2 * np.pi)


def joint_points(y1, m1, s1, y2, m2, s2, r):  # -log of the bivariate normal density
    a, b = (y1 - m1) / s1, (y2 - m2) / s2
    q = (a * a - 2 * r * a * b + b * b) / (1 - r * r)
    return np.log(s1) + np.log(s2) + 0.5 * np.log(1 - r * r) + np.log(2 * np.pi) + 0.5 * q


def probit_selected_point(i, y):  # works (u > -xb_s) and shows the point value y
    e = (y - XO[i]) / SIG
    return normal_point(y, XO[i], SIG) - logPhi((XS[i] + RHO * e) / R)


def case_values():
    out = {}
    n = 12
    # Binary probit selection, regular outcome.
    out["probit_regular"] = sum(probit_selected_point(i, SY[i]) if SB[i] else -logPhi(-XS[i])
                                for i in range(n))
    # Binary probit selection, outcome censored below at 1.5.
    total = 0
    for i in range(n):
        if not SB[i]:
            total += -logPhi(-XS[i])
        elif SY[i] <= 1.5:
            total += -np.log(Phi2(XS[i], (1.5 - XO[i]) / SIG, -RHO))
        else:
            total += probit_selected_point(i, SY[i])
    out["probit_censored"] = total
    # Binary probit selection, outcome truncated below at 0 (values |y| + 0.1).
    yt = np.abs(SY) + 0.1
    out["probit_truncated"] = sum(
        probit_selected_point(i, yt[i]) + logPhi(XO[i] / SIG) if SB[i] else -logPhi(-XS[i])
        for i in range(n))
    # Binary probit selection, binary probit outcome (category 1 where y > 1).
    total = 0
    for i in range(n):
        if not SB[i]:
            total += -logPhi(-XS[i])
        elif SY[i] > 1:
            total += -np.log(Phi2(XS[i], XO[i], RHO))
        else:
            total += -np.log(Phi2(XS[i], -XO[i], -RHO))
    out["probit_binary"] = total
    # Censored selection variable (below at 0, selected where s > 0), regular outcome.
    out["censored_regular"] = sum(
        joint_points(SC[i], XS[i], SIG_S, SY[i], XO[i], SIG, RHO) if SC[i] > 0
        else -logPhi(-XS[i] / SIG_S) for i in range(n))
    # Selection variable truncated below at -2 (selected where s > 0.3), outcome truncated
    # below at 0: the joint density over the probability of the truncation rectangle.
    total = 0
    for i in range(n):
        if SC[i] > 0.3:
            total += joint_points(SC[i], XS[i], SIG_S, yt[i], XO[i], SIG, RHO)
            total += np.log(Phi2((XS[i] + 2) / SIG_S, XO[i] / SIG, RHO))
        else:
            total += normal_point(SC[i], XS[i], SIG_S) + logPhi((XS[i] + 2) / SIG_S)
    out["truncated_truncated"] = total
    # The same with the selection variable's limit on the observations i % 3 != 0 and the
    # outcome's on the even ones only: an equation without a limit drops out of the correction.
    total = 0
    for i in range(n):
        lower_s, lower_o = i % 3 != 0, i % 2 == 0
        cs = logPhi((XS[i] + 2) / SIG_S) if lower_s else 0
        if SC[i] > 0.3:
            total += joint_points(SC[i], XS[i], SIG_S, yt[i], XO[i], SIG, RHO)
            if lower_s and lower_o:
                total += np.log(Phi2((XS[i] + 2) / SIG_S, XO[i] / SIG, RHO))
            elif lower_o:
                total += logPhi(XO[i] / SIG)
            else:
                total += cs
        else:
            total += normal_point(SC[i], XS[i], SIG_S) + cs
    out["truncated_partly"] = total
    # Binary probit selection, outcome truncated to (-1, 4).
    out["probit_interval"] = sum(
        probit_selected_point(i, SY[i]) + np.log(Phi((4 - XO[i]) / SIG) - Phi((-1 - XO[i]) / SIG))
        if SB[i] else -logPhi(-XS[i]) for i in range(n))
    # Ordered probit selection with three categories (thresholds 0 and 0.9); category 1 selects
    # the first outcome (correlated), category 2 the second (uncorrelated); weights W and
    # frequencies F, w = F W n / sum(W).
    total = 0
    for i in range(n):
        w = SF[i] * SW[i] * n / SW.sum()
        if SK[i] == 0:
            term = -logPhi(-XS[i])
        elif SK[i] == 1:
            e = (SY[i] - XO[i]) / SIG
            lo, hi = (0 - XS[i] - RHO * e) / R, (MU1 - XS[i] - RHO * e) / R
            term = normal_point(SY[i], XO[i], SIG) - np.log(Phi(hi) - Phi(lo))
        else:
            term = normal_point(SY[i], X2[i], SIG2) - logPhi(XS[i] - MU1)
        total += w * term
    out["ordinal_two_outcomes"] = total
    return out


def print_case_values():
    for name, value in case_values().items():
        print(f"{name:22s} {value!r}")


def binary_outcome_fit():
    """A binary outcome with selection, on psid1976.csv: whether a working woman lives in a city
    (probit on education and age), observed where she works, with the participation probit on
    age, education, young and older children and family income (scaled by 1e-4 for the search,
    its coefficient scaled back). A working woman contributes -log Phi2(z'g, q x'b; q rho), q = +1
    in a city, -1 elsewhere; Phi2 = Phi(a) Phi(b) + the integral over t from 0 to rho of the
    bivariate normal density (40-point Gauss-Legendre). BFGS, then Nelder-Mead, then BFGS."""
    src = os.path.join(here, "..", "..", "..", "examples", "data", "psid1976.csv")
    with open(src, newline="") as f:
        data = list(csv.DictReader(f))
    working = np.array([r["participation"] == "yes" for r in data])
    col = lambda k: np.array([float(r[k]) for r in data])
    Zb = np.column_stack([np.ones(len(data)), col("age"), col("education"), col("youngkids"),
                          col("oldkids"), col("fincome") / 1e4])
    Xb = np.column_stack([np.ones(len(data)), col("education"), col("age")])
    q = np.where(np.array([r["city"] == "yes" for r in data]), 1.0, -1.0)[working]
    nodes, weights = special.roots_legendre(40)

    def Phi2v(a, b, r):
        t = 0.5 * r * (nodes[:, None] + 1)
        d = np.exp(-(a * a - 2 * t * a * b + b * b) / (2 * (1 - t * t)))
        d /= 2 * np.pi * np.sqrt(1 - t * t)
        return stats.norm.cdf(a) * stats.norm.cdf(b) + 0.5 * r * (weights[:, None] * d).sum(0)

    def nll(theta):
        zg, xb, rho = Zb @ theta[:6], Xb @ theta[6:9], theta[9]
        with np.errstate(divide="ignore", invalid="ignore"):
            p = Phi2v(zg[working], q * xb[working], q * rho)
            return -stats.norm.logcdf(-zg[~working]).sum() - np.log(p).sum()

    with np.errstate(divide="ignore", invalid="ignore"):
        r = optimize.minimize(nll, np.zeros(10), method="BFGS",
                              options={"gtol": 1e-9, "maxiter": 10000})
        r = optimize.minimize(nll, r.x, method="Nelder-Mead",
                              options={"xatol": 1e-12, "fatol": 1e-13, "maxiter": 200000,
                                       "maxfev": 400000})
        r = optimize.minimize(nll, r.x, method="BFGS", options={"gtol": 1e-10})
    theta = r.x.copy()
    theta[5] /= 1e4
    names = ["participation.Intercept", "participation.age", "participation.education",
             "participation.youngkids", "participation.oldkids", "participation.fincome",
             "city.Intercept", "city.education", "city.age", "_Rho"]
    for name, value in zip(names, theta):
        print(f"{name:26s} {value!r}")
    print("log likelihood", repr(-r.fun))


if __name__ == "__main__":
    print_case_values()
    started = time.perf_counter()
    theta = fit()
    elapsed = time.perf_counter() - started
    names = ["lwage.Intercept", "lwage.education", "lwage.experience", "lwage.expersq",
             "_Sigma.lwage", "participation.Intercept", "participation.nwifeinc",
             "participation.education", "participation.experience", "participation.expersq",
             "participation.age", "participation.youngkids", "participation.oldkids", "_Rho"]
    se = np.sqrt(np.diag(np.linalg.inv(hessian(theta))))
    for name, value, err in zip(names, theta, se):
        print(f"{name:26s} {value!r:24s} {err!r}")
    print("log likelihood", repr(-negloglik(theta)))
    print("largest gradient", np.max(np.abs(gradient(theta))))
    print("analytic against numeric gradient at theta + 0.01",
          check_gradient(theta + 0.01 * np.maximum(1e-3, np.abs(theta))))
    print("fit seconds", elapsed)
    binary_outcome_fit()
