"""The seat belt example (examples/programs/seatbelts_ssm_bivariate.tm) by an exact diffuse
Kalman filter of its own, observations taken one series at a time: a bivariate random walk level
with disturbance covariance L L' (L lower triangular: factor[1,1], [2,1], [2,2]), a monthly
trigonometric season per series (eleven states, one variance each), white noise per series and
the seat-belt law as a regressor of both (two constant states), all 26 states diffuse.
Parameters (factor[1,1], factor[2,1], factor[2,2], front season, rear season, front noise, rear
noise variance). It gives the diffuse log likelihood at
 - D, the default technique's estimates: LL 312.744186368; the gradient of minus LL below 0.2
   on every coordinate and the second derivatives positive definite (eigenvalues 8.1e3 to
   6.9e11): a local maximum, every coordinate inside its bounds;
 - C, where the active-set technique used to stall: LL 304.327365136; the gradient of minus LL
   -4.87 along factor[2,2] (3.13e-6), on which LL grows as 7.8e5 factor[2,2]^2 from there (a
   direction of negative curvature of minus LL, -1.55e6): LL rises by 2.71 along that
   coordinate alone up to 0.0095. Not a maximum.
Run: python3 tests/e2e/run_ssm_seatbelts_activeset_reference.py (numpy; about 15 s)."""
import csv
import math
import os

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
rows = list(csv.DictReader(open(os.path.join(here, "../../examples/data/seatbelts.csv"))))
Y = np.array([[float(r['logfront']), float(r['logrear'])] for r in rows])
law = np.array([float(r['law']) for r in rows])
m = 26
T = np.zeros((m, m))
T[0, 0] = T[1, 1] = 1.0
def season_block(T, o):
    k = o
    for j in range(1, 6):
        lam = 2 * math.pi * j / 12
        c, s = math.cos(lam), math.sin(lam)
        T[k:k + 2, k:k + 2] = [[c, s], [-s, c]]
        k += 2
    T[k, k] = -1.0
season_block(T, 2); season_block(T, 13)
T[24, 24] = T[25, 25] = 1.0
zs = np.zeros(11); zs[[0, 2, 4, 6, 8, 10]] = 1.0

def loglik(p):
    f11, f21, f22, vf, vr, hf, hr = p
    L = np.array([[f11, 0], [f21, f22]])
    Q = np.zeros((m, m))
    Q[:2, :2] = L @ L.T
    Q[2:13, 2:13] = vf * np.eye(11)
    Q[13:24, 13:24] = vr * np.eye(11)
    a = np.zeros(m); Pst = np.zeros((m, m)); Pinf = np.eye(m)
    ll = 0.0
    for t in range(len(Y)):
        for i, h in ((0, hf), (1, hr)):
            z = np.zeros(m)
            z[i] = 1.0
            z[2 + 11 * i:13 + 11 * i] = zs
            z[24 + i] = law[t]
            v = Y[t, i] - z @ a
            Mi, Ms = Pinf @ z, Pst @ z
            Fi, Fs = z @ Mi, z @ Ms + h
            if Fi > 1e-8:
                a = a + Mi / Fi * v
                Pst = Pst + np.outer(Mi, Mi) * Fs / Fi**2 - (np.outer(Ms, Mi) + np.outer(Mi, Ms)) / Fi
                Pinf = Pinf - np.outer(Mi, Mi) / Fi
                ll -= 0.5 * math.log(Fi)
            else:
                a = a + Ms / Fs * v
                Pst = Pst - np.outer(Ms, Ms) / Fs
                ll -= 0.5 * (math.log(Fs) + v * v / Fs + math.log(2 * math.pi))
        a = T @ a
        Pst = T @ Pst @ T.T + Q
        Pinf = T @ Pinf @ T.T
        Pst = (Pst + Pst.T) / 2; Pinf = (Pinf + Pinf.T) / 2
    return ll


# Derivatives of minus LL: the positive coordinates differenced on the log scale, where central
# differences are accurate, and turned into derivatives in the coordinates themselves.
logc = [0, 2, 3, 4, 5, 6]


def fu(u):
    p = u.copy()
    p[logc] = np.exp(u[logc])
    return -loglik(p)


def gu(u, h=1e-5):
    return np.array([(fu(u + h * e) - fu(u - h * e)) / (2 * h) for e in np.eye(7)])


D = np.array([0.0807056995, 0.0782658979, 0.0095046509, 1.354576e-06, 8.557663e-07,
              0.0010505213, 0.0044938643])
C = np.array([0.07898285517, 0.05512248828, 3.128879428e-06, 7.203930828e-07, 7.324322057e-07,
              0.001261073163, 0.00619657346])
u = D.copy()
u[logc] = np.log(D[logc])
g = gu(u)
H = np.column_stack([(gu(u + 1e-3 * e) - gu(u - 1e-3 * e)) / 2e-3 for e in np.eye(7)])
d = np.ones(7)
d[logc] = D[logc]
correction = np.zeros(7)
correction[logc] = g[logc]
H = ((H + H.T) / 2 - np.diag(correction)) / np.outer(d, d)
print("D: LL", loglik(D), "gradient", g / d)
print("   eigenvalues", np.linalg.eigvalsh(H))
base = loglik(C)
print("C: LL", base)
for value in (2e-6, 1e-5, 1e-4, 1e-3, 3e-3, 0.0095, 0.02):
    p = C.copy()
    p[2] = value
    print(f"   factor[2,2] = {value:g}: LL - LL(C) = {loglik(p) - base:.10f}")
