"""Reference values of RunDravScaleTest.AJointModelOfTwoContinuousResponsesFitsAlikeInOtherUnits:
log wage on education, experience and its square, education on experience, its square, the other
family income and age, the two errors jointly normal (examples/data/psid1976_lwage.csv, the 428
women with a wage), fitted by maximum likelihood with scipy. With e1 = (lwage - x1'b) / s1,
e2 = (education - x2'g) / s2 and r their correlation, an observation contributes
    -log(2 pi) - log s1 - log s2 - log(1 - r^2) / 2 - (e1^2 - 2 r e1 e2 + e2^2) / (2 (1 - r^2)).
(The system is triangular: its Jacobian is 1.) The search runs in (b, g, log s1, log s2, atanh r)
from least squares and ends with Newton steps on a central-difference Hessian; the standard errors
are the square roots of the diagonal of the inverse of the negative Hessian in (b, s1, g, s2, r).
With lwage times c the same maximum has b and s1 times c, the rest unchanged, and log L less
428 log c; with education times c, g and s2 times c, the coefficient of education in the wage
equation divided by c, and log L less 428 log c. Run from the repository root:
/usr/bin/python3 tests/e2e/run_drav_joint_units_reference.py"""
import numpy as np
import pandas as pd
from scipy import optimize

from reference_newton import newton_polish

d = pd.read_csv("examples/data/psid1976_lwage.csv")
d = d[d.lwage.notna()]
n = len(d)
y1 = d.lwage.to_numpy(float)
y2 = d.education.to_numpy(float)
X1 = np.column_stack([np.ones(n), y2, d.experience, d.expersq])
X2 = np.column_stack([np.ones(n), d.experience, d.expersq, d.nwifeinc, d.age])


def loglik(t):  # t = (b, s1, g, s2, r)
    b, s1, g, s2, r = t[:4], t[4], t[5:10], t[10], t[11]
    e1 = (y1 - X1 @ b) / s1
    e2 = (y2 - X2 @ g) / s2
    q = (e1 * e1 - 2 * r * e1 * e2 + e2 * e2) / (1 - r * r)
    return np.sum(-np.log(2 * np.pi) - np.log(s1) - np.log(s2) - 0.5 * np.log(1 - r * r) - 0.5 * q)


def natural(u):
    return np.concatenate([u[:4], [np.exp(u[4])], u[5:10], [np.exp(u[10]), np.tanh(u[11])]])


b0 = np.linalg.lstsq(X1, y1, rcond=None)[0]
g0 = np.linalg.lstsq(X2, y2, rcond=None)[0]
u0 = np.concatenate([b0, [np.log(np.std(y1 - X1 @ b0))], g0, [np.log(np.std(y2 - X2 @ g0)), 0]])
u = optimize.minimize(lambda u: -loglik(natural(u)), u0, method="BFGS",
                      options={"gtol": 1e-9, "maxiter": 20000}).x
theta = natural(u)
theta, g, se = newton_polish(loglik, theta)
names = ["lwage.Intercept", "lwage.education", "lwage.experience", "lwage.expersq",
         "_Sigma.lwage", "education.Intercept", "education.experience", "education.expersq",
         "education.nwifeinc", "education.age", "_Sigma.education", "_Rho"]
for nm, t, s in zip(names, theta, se):
    print(f'{{"{nm}", {t:.12g}, {s:.10g}}},')
print("loglik", repr(loglik(theta)), "max |score * se|", np.max(np.abs(g * se)))
