"""The gradient of the Nile model with a PARMS parameter b in the loading, flow = b s + e, s a
random walk of variance 1469 from a diffuse start and e of variance H, at b = 0.8: the diffuse
log likelihood by the exact initial filter in 40-digit arithmetic and its derivative by
mpmath.diff (the objective is minus the log likelihood).

  /usr/bin/python3 tests/e2e/run_ssm_stored_loading_noise_reference.py
  H 0       d(-log L)/db -3560.21847345
  H 2.8e-6  d(-log L)/db -3560.21841267
  H 15099   d(-log L)/db -0.797007488075
"""
import os

import mpmath as mp
import pandas as pd

mp.mp.dps = 40
here = os.path.dirname(os.path.abspath(__file__))
y = [mp.mpf(int(v)) for v in pd.read_csv(os.path.join(here, '../../examples/data/nile.csv')).flow]
q = mp.mpf(1469)


def loglik(b, H):
    # t = 1 is diffuse: F_inf = b^2; after it a = y1 / b, P = H / b^2.
    a, P = y[0] / b, H / b**2
    ll = -(mp.log(2 * mp.pi) + mp.log(b**2)) / 2
    P += q
    for t in range(1, len(y)):
        F = b * b * P + H
        v = y[t] - b * a
        K = P * b / F
        ll -= (mp.log(2 * mp.pi) + mp.log(F) + v * v / F) / 2
        a, P = a + K * v, P - K * b * P + q
    return ll


for H in ['0', '2.8e-6', '15099']:
    g = -mp.diff(lambda b: loglik(b, mp.mpf(H)), mp.mpf('0.8'))
    print('H', H.ljust(7), 'd(-log L)/db', mp.nstr(g, 12))
