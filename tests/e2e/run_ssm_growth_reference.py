# Reference values of the GROWTH test of tests/e2e/run_ssm_damping_test.cpp: the diffuse log
# likelihood of the Nile flow under a growth trend of rate lam and variance v with white noise,
#   y = a + s + e,  a' = a + eta,  s' = x s + zeta,  x = exp(lam h),  h = 1,
#   Var eta = v h / lam^2,  Cov(eta, zeta) = v (1 - x) / lam^3,  Var zeta = v (x^2 - 1) / (2 lam^3)
# (the integrated Ornstein-Uhlenbeck rate: y's trend a + s moves with the rate lam s), both states
# diffuse. In 80-digit arithmetic (the entries v / lam^2 cancel in a + s), as the limit of
# log L_kappa + (d / 2) log kappa with P0 = kappa I, counting log 2 pi for the observations after
# the d = 2 diffuse ones as the procedure does. The maximum over v and the noise variance at the
# rate's floor 1e-4 (the likelihood rises as the rate falls) by Nelder-Mead on their logarithms.
#     /usr/bin/python3 tests/e2e/run_ssm_growth_reference.py
import csv

import mpmath as mp
import numpy as np
from scipy.optimize import minimize

mp.mp.dps = 80
y = [mp.mpf(r['flow']) for r in csv.DictReader(open('examples/data/nile.csv'))]


def loglike(v, lam, noise, kappa=mp.mpf(10) ** 30):
    v, lam, noise = mp.mpf(v), mp.mpf(lam), mp.mpf(noise)
    x = mp.e ** lam
    q00, q10, q11 = v / lam**2, v * (1 - x) / lam**3, v * (x * x - 1) / (2 * lam**3)
    a = [mp.mpf(0), mp.mpf(0)]
    P = [[kappa, mp.mpf(0)], [mp.mpf(0), kappa]]
    ll = mp.mpf(0)
    for yt in y:
        f = P[0][0] + 2 * P[0][1] + P[1][1] + noise
        e = yt - a[0] - a[1]
        ll -= (mp.log(2 * mp.pi) + mp.log(f) + e * e / f) / 2
        m0, m1 = P[0][0] + P[0][1], P[0][1] + P[1][1]
        a = [a[0] + m0 * e / f, a[1] + m1 * e / f]
        P = [[P[0][0] - m0 * m0 / f, P[0][1] - m0 * m1 / f],
             [P[0][1] - m0 * m1 / f, P[1][1] - m1 * m1 / f]]
        a = [a[0], x * a[1]]
        P = [[P[0][0] + q00, x * P[0][1] + q10], [x * P[0][1] + q10, x * x * P[1][1] + q11]]
    return ll + mp.log(kappa) + mp.log(2 * mp.pi)


for p in ((130.5, 0.3, 10024), (50, 0.05, 15000), (2, 0.001, 18000)):
    print(p, mp.nstr(loglike(*p), 16), mp.nstr(loglike(*p, kappa=mp.mpf(10) ** 40), 16))
r = minimize(lambda u: -float(loglike(mp.e ** mp.mpf(u[0]), 1e-4, mp.e ** mp.mpf(u[1]))),
             [np.log(1.6), np.log(19000)], method='Nelder-Mead',
             options=dict(xatol=1e-10, fatol=1e-12, maxiter=4000))
print('maximum at', np.exp(r.x), repr(-r.fun))
