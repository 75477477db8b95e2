#!/usr/bin/env python3
"""References for the start-value tests: periodogram peaks and residual variances by numpy.

The periodogram of the last N residuals is I_j = (a_j^2 + b_j^2) / (N / 2) with a_j, b_j the
cosine and sine sums at the Fourier frequency 2 pi j / N; the cycle starts at the largest
ordinate j* among 1..N/2-1.
"""
import numpy as np
import pandas as pd

data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"


def peak(r, N):
    r = np.asarray(r[-N:], float)
    t = np.arange(N)
    I = [((r * np.cos(2 * np.pi * j * t / N)).sum() ** 2 +
          (r * np.sin(2 * np.pi * j * t / N)).sum() ** 2) / (N / 2) for j in range(N // 2 + 1)]
    order = sorted(range(1, N // 2), key=lambda j: I[j])
    return order[::-1][:6]


lynx = np.log10(pd.read_csv(data + "lynx.csv").iloc[:, 1].values.astype(float))
r = lynx - lynx.mean()
print("log10 lynx, level removed: N = 114, largest ordinates", peak(r, 114),
      "V =", repr(r.var()))


def generated(n):
    """An eleven-year cycle with a deterministic disturbance (the test's generator)."""
    t = np.arange(n)
    noise = ((t * 7919) % 101) / 101.0 - 0.5
    return 50 + 40 * np.sin(2 * np.pi * t / 11) + 15 * noise


g = generated(300)
print("generated 11-year cycle, n = 300: N = 256, largest ordinates", peak(g - g.mean(), 256))

nile = pd.read_csv(data + "nile.csv").iloc[:, 1].values.astype(float)
print("Nile, level removed: V =", repr((nile - nile.mean()).var()))
