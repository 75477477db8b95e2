"""The UK gas example (examples/programs/ukgas_ssm.tm) by an exact diffuse Kalman filter of its
own: local linear trend, quarterly trigonometric season (three states, each disturbance
variance exp(lvseason)), white noise, all five states diffuse. Parameters (lvseason, level,
slope, irregular variance), variance bound 1.053671212772351e-8. It gives the diffuse log
likelihood, the gradient of its negative and the eigenvalues of the second derivatives at
 - A, the default technique's estimates: LL 83.142177690; the level variance on its bound with
   gradient +2.4956e3 (pointing out of the region), the other components below 1e-3; the
   second derivatives over the free coordinates positive definite (9.54, 2.31e6, 5.24e10): a
   local maximum;
 - B, where the second technique stopped when its gradient test took each coordinate on its own
   scale: LL 81.785501122; every coordinate inside its bounds, the irregular variance (1.456e-8)
   with gradient -1.518e3, and one negative eigenvalue (-4.64e9): not a maximum.
The start of both searches, (-3, 1, 1, 1), gives LL -209.38387371 (the run's objective there,
114.7332048, is minus LL minus 103 log(2 pi) / 2).
Run: python3 tests/e2e/run_ssm_ukgas_activeset_reference.py (numpy)."""
import csv
import math
import os

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rows = list(csv.DictReader(open(os.path.join(here, "../../examples/data/ukgas_log.csv"))))
y = np.array([float(r["loggas"]) for r in rows])
T = np.zeros((5, 5))
T[0, 0] = T[0, 1] = T[1, 1] = 1.0
T[2, 3], T[3, 2] = 1.0, -1.0  # frequency pi/2
T[4, 4] = -1.0                # frequency pi
Z = np.array([1.0, 0, 1.0, 0, 1.0])
BOUND = 1.053671212772351e-8


def loglik(p):
    lv, level, slope, irregular = p
    vs = math.exp(lv)
    Q = np.diag([level, slope, vs, vs, vs])
    a, Pst, Pinf = np.zeros(5), np.zeros((5, 5)), np.eye(5)
    ll = 0.0
    for t in range(len(y)):
        v = y[t] - Z @ a
        Mi, Ms = Pinf @ Z, Pst @ Z
        Fi, Fs = Z @ Mi, Z @ Ms + irregular
        if Fi > 1e-9:  # diffuse step
            a = a + Mi / Fi * v
            Pst = Pst + np.outer(Mi, Mi) * Fs / Fi**2 - (np.outer(Ms, Mi) + np.outer(Mi, Ms)) / Fi
            Pinf = Pinf - np.outer(Mi, Mi) / Fi
            ll -= 0.5 * math.log(Fi)
        else:
            a = a + Ms / Fs * v
            Pst = Pst - np.outer(Ms, Ms) / Fs
            ll -= 0.5 * (math.log(Fs) + v * v / Fs + math.log(2 * math.pi))
        a, Pst, Pinf = T @ a, T @ Pst @ T.T + Q, T @ Pinf @ T.T
        Pst = (Pst + Pst.T) / 2
    return ll


# Derivatives in (lvseason, log variances), where central differences are accurate, turned
# into derivatives in the optimizer's coordinates (the variances themselves).
def fu(u):
    return -loglik(np.array([u[0], *np.exp(u[1:])]))


def gu(u, h=1e-5):
    return np.array([(fu(u + h * e) - fu(u - h * e)) / (2 * h) for e in np.eye(4)])


def report(name, p):
    u = np.array([p[0], *np.log(p[1:])])
    g = gu(u)
    H = np.column_stack([(gu(u + 1e-3 * e) - gu(u - 1e-3 * e)) / 2e-3 for e in np.eye(4)])
    H = (H + H.T) / 2
    d = np.array([1.0, *p[1:]])
    graw = g / d
    Hraw = (H - np.diag([0, *g[1:]])) / np.outer(d, d)
    free = [i for i in range(4) if not (i > 0 and abs(p[i] - BOUND) < 1e-3 * BOUND)]
    print(name, "LL", loglik(p), "gradient", graw)
    print("  eigenvalues over the free coordinates", free,
          np.linalg.eigvalsh(Hraw[np.ix_(free, free)]))


report("A", np.array([-7.081025183, 1.053671e-08, 7.480273e-06, 0.0016168434]))
report("B", np.array([-6.675763746, 0.0001361325, 6.287386e-06, 1.456339e-08]))
print("start LL", loglik(np.array([-3.0, 1, 1, 1])))
