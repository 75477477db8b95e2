"""Reference values of RunDravScaleTest.ASelectionModelFitsAlikeWithItsDataInOtherUnits: the
sample-selection model of examples/data/psid1976_lwage.csv (log wage on education, experience and
its square, observed where participation = 'yes'; participation a probit on nwifeinc, education,
experience, expersq, age, youngkids, oldkids) fitted by maximum likelihood with scipy. With d the
selection indicator, z'g the probit's index, x'b the outcome's mean, s its scale and r the
correlation, an observation contributes
    d = 0:  log Phi(-z'g)
    d = 1:  log phi(e) - log s + log Phi((z'g + r e) / sqrt(1 - r^2)),   e = (y - x'b) / s.
The search runs in (b, g, log s, atanh r) from the two separate fits and ends with Newton steps
on a central-difference Hessian; the standard errors are the square roots of the diagonal of the
inverse of the negative Hessian in (b, s, g, r). With every numeric column times c, the same
maximum has the outcome's intercept and s times c, the probit's slopes divided by c, the rest
unchanged, and log L plus 428 log(1/c) (428 selected observations). Run from the repository
root: /usr/bin/python3 tests/e2e/run_drav_selection_units_reference.py"""
import numpy as np
import pandas as pd
from scipy import optimize, stats

from reference_newton import newton_polish

d = pd.read_csv("examples/data/psid1976_lwage.csv")
sel = (d.participation == "yes").to_numpy()
Z = np.column_stack([np.ones(len(d))] + [d[v].to_numpy(float) for v in
                    ["nwifeinc", "education", "experience", "expersq", "age", "youngkids",
                     "oldkids"]])
X = np.column_stack([np.ones(len(d))] + [d[v].to_numpy(float) for v in
                    ["education", "experience", "expersq"]])[sel]
y = d.lwage.to_numpy(float)[sel]
kx, kz = X.shape[1], Z.shape[1]


def loglik(theta):  # theta = (b, s, g, r)
    b, s, g, r = theta[:kx], theta[kx], theta[kx + 1:kx + 1 + kz], theta[-1]
    zg = Z @ g
    e = (y - X @ b) / s
    out = stats.norm.logcdf(-zg[~sel]).sum()
    out += (stats.norm.logpdf(e) - np.log(s)
            + stats.norm.logcdf((zg[sel] + r * e) / np.sqrt(1 - r * r))).sum()
    return out


def natural(u):
    return np.concatenate([u[:kx], [np.exp(u[kx])], u[kx + 1:kx + 1 + kz], [np.tanh(u[-1])]])


b0 = np.linalg.lstsq(X, y, rcond=None)[0]
s0 = np.std(y - X @ b0)
g0 = optimize.minimize(lambda g: -stats.norm.logcdf(np.where(sel, 1, -1) * (Z @ g)).sum(),
                       np.zeros(kz), method="BFGS").x
u = optimize.minimize(lambda u: -loglik(natural(u)),
                      np.concatenate([b0, [np.log(s0)], g0, [0.0]]), method="BFGS",
                      options={"gtol": 1e-9, "maxiter": 10000}).x
theta = natural(u)
theta, g, se = newton_polish(loglik, theta)
names = ["lwage.Intercept", "lwage.education", "lwage.experience", "lwage.expersq",
         "_Sigma.lwage", "participation.Intercept", "participation.nwifeinc",
         "participation.education", "participation.experience", "participation.expersq",
         "participation.age", "participation.youngkids", "participation.oldkids", "_Rho"]
for n, t, s in zip(names, theta, se):
    print(f'{{"{n}", {t:.12g}, {s:.10g}}},')
print("loglik", repr(loglik(theta)), "max |score * se|", np.max(np.abs(g * se)))
