#!/usr/bin/python3
# Reference values of run_drav_output_test.cpp: the models of PROC DRAV's OUTPUT and OUTEST=
# checks fitted independently (statsmodels' Probit; the Tobit and the full-information sample
# selection likelihoods maximised with scipy), and the predictions of the first three
# observations computed from those estimates with scipy's normal functions. Marginal effects are
# checked against central differences of the predicted probability / expectation.
# Run: /usr/bin/python3 tests/e2e/run_drav_output_reference.py
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy import optimize
from scipy.stats import norm

pd.set_option("display.precision", 12)
np.set_printoptions(precision=12)
data = "examples/data/"

# Probit of participation on swisslabor.
sw = pd.read_csv(data + "swisslabor.csv")
X = sm.add_constant(sw[["income", "age", "education", "youngkids", "oldkids"]])
y = (sw.participation == "yes").astype(float)
probit = sm.Probit(y, X).fit(method="newton", tol=1e-12, disp=0)
b = probit.params.values
print("probit estimates", b)
print("probit std errors", probit.bse.values)
for i in range(3):
    x = X.values[i] @ b
    h = 1e-6
    up, dn = X.values[i].copy(), X.values[i].copy()
    up[1] += h
    dn[1] -= h
    dP = (norm.cdf(up @ b) - norm.cdf(dn @ b)) / (2 * h)
    print(f"probit row {i}: xbeta {x!r} prob_no {norm.cdf(-x)!r} prob_yes {norm.cdf(x)!r} "
          f"mills {norm.pdf(x) / norm.cdf(x)!r} dP(yes)/dincome {dP!r}")

# Tobit of affairs, censored below at 0.
af = pd.read_csv(data + "affairs.csv")
Xa = sm.add_constant(af[["age", "yearsmarried", "religiousness", "rating"]]).values
ya = af.affairs.values.astype(float)


def tobit_nll(theta):
    beta, s = theta[:-1], np.exp(theta[-1])
    x = Xa @ beta
    cens = ya <= 0
    ll = np.where(cens, norm.logcdf(-x / s), norm.logpdf((ya - x) / s) - np.log(s))
    return -ll.sum()


start = np.append(np.linalg.lstsq(Xa, ya, rcond=None)[0], np.log(ya.std()))
fit = optimize.minimize(tobit_nll, start, method="BFGS", options={"gtol": 1e-9, "maxiter": 10000})
fit = optimize.minimize(tobit_nll, fit.x, method="Nelder-Mead",
                        options={"xatol": 1e-12, "fatol": 1e-13, "maxiter": 40000})
bt, st = fit.x[:-1], np.exp(fit.x[-1])
print("tobit estimates", bt, "sigma", st, "loglik", -fit.fun)


def tobit_expected(xrow):
    x = xrow @ bt
    return norm.cdf(x / st) * x + st * norm.pdf(x / st)


for i in range(3):
    x = Xa[i] @ bt
    lam = norm.pdf(x / st) / norm.cdf(x / st)
    h = 1e-5
    up, dn = Xa[i].copy(), Xa[i].copy()
    up[1] += h
    dn[1] -= h
    dE = (tobit_expected(up) - tobit_expected(dn)) / (2 * h)
    print(f"tobit row {i}: xbeta {x!r} expected {tobit_expected(Xa[i])!r} "
          f"conditional {x + st * lam!r} mills {lam!r} dE/dage {dE!r}")

# Sample selection: the log wage observed for participants, jointly with the participation
# probit (full-information maximum likelihood).
ps = pd.read_csv(data + "psid1976_lwage.csv")
Xs = sm.add_constant(ps[["nwifeinc", "education", "experience", "expersq", "age", "youngkids",
                         "oldkids"]]).values
Xo = sm.add_constant(ps[["education", "experience", "expersq"]]).values
sel = (ps.participation == "yes").values
yo = ps.lwage.values


def selection_nll(theta):
    g, bo = theta[:8], theta[8:12]
    s, rho = np.exp(theta[12]), np.tanh(theta[13])
    zs = Xs @ g
    e = (yo - Xo @ bo) / s
    ll_out = norm.logcdf(-zs)
    ll_in = (norm.logcdf((zs + rho * e) / np.sqrt(1 - rho * rho)) + norm.logpdf(e) - np.log(s))
    return -np.where(sel, np.nan_to_num(ll_in), ll_out).sum()


g0 = sm.Probit(sel.astype(float), Xs).fit(disp=0).params
b0 = np.linalg.lstsq(Xo[sel], yo[sel], rcond=None)[0]
theta = np.concatenate([g0, b0, [np.log(0.66), 0.0]])
fit = optimize.minimize(selection_nll, theta, method="BFGS", options={"gtol": 1e-9, "maxiter": 20000})
fit = optimize.minimize(selection_nll, fit.x, method="Nelder-Mead",
                        options={"xatol": 1e-12, "fatol": 1e-13, "maxiter": 80000})
g, bo = fit.x[:8], fit.x[8:12]
s, rho = np.exp(fit.x[12]), np.tanh(fit.x[13])
print("selection estimates", g, bo, "sigma", s, "rho", rho, "loglik", -fit.fun)
for i in range(3):
    zs, x = Xs[i] @ g, Xo[i] @ bo
    ratio = norm.pdf(zs) / norm.cdf(zs)
    print(f"selection row {i}: xbeta_lwage {x!r} xbeta_participation {zs!r} "
          f"conditional {x + s * rho * ratio!r} mills {ratio!r} prob {norm.cdf(zs)!r}")

# Heckman's two steps: the participation probit alone, then least squares of the log wage on
# its regressors and the inverse Mills ratio over the participants.
g2 = sm.Probit(sel.astype(float), Xs).fit(method="newton", tol=1e-12, disp=0).params
ratio = norm.pdf(Xs @ g2) / norm.cdf(Xs @ g2)
ols = sm.OLS(yo[sel], np.column_stack([Xo[sel], ratio[sel]])).fit()
b2 = ols.params
print("two-step estimates", g2, b2)
for i in range(3):
    x = Xo[i] @ b2[:4]
    print(f"two-step row {i}: xbeta_lwage {x!r} conditional {x + b2[4] * ratio[i]!r} "
          f"mills {ratio[i]!r}")

# Logit of participation on swisslabor (income, education, youngkids): statsmodels' Logit, and
# the predictions of the first three observations from its estimates. The marginal effect on
# P(yes) by central differences of the logistic distribution function.
Xl = sm.add_constant(sw[["income", "education", "youngkids"]])
logit = sm.Logit(y, Xl).fit(method="newton", tol=1e-12, disp=0)
bl = logit.params.values
print("logit estimates", bl)
F = lambda z: 1 / (1 + np.exp(-z))
for i in range(3):
    x = Xl.values[i] @ bl
    h = 1e-6
    up, dn = Xl.values[i].copy(), Xl.values[i].copy()
    up[1] += h
    dn[1] -= h
    dP = (F(up @ bl) - F(dn @ bl)) / (2 * h)
    density = np.exp(-abs(x)) / (1 + np.exp(-abs(x))) ** 2
    print(f"logit row {i}: xbeta {x!r} prob_no {F(-x)!r} prob_yes {F(x)!r} "
          f"mills {density / F(x)!r} dP(yes)/dincome {dP!r}")
