#!/usr/bin/python3
"""Reference cells of the SCAN tables in scan_test.cpp, computed directly with numpy.

Series: the log airline passengers differenced at lags 1 and 12, mean removed (N = 131). For
the cell (m, j), with Y_t = (x_t, .., x_{t-m}) and X_t = (x_{t-j-1}, .., x_{t-j-1-m}) over
t = m + j + 1 .. N - 1: lambda is the smallest eigenvalue of A^-1 S B^-1 S' (A = sum Y Y',
B = sum X X', S = sum Y X'), the squared smallest canonical correlation, and a its eigenvector;
the AR coefficients are phi_k = -a_k / a_0; for j >= 1 the residuals w_t = x_t - sum phi_k x_{t-k}
(t = m + j .. N - 1) give, mean removed, the autocorrelations r_1 .. r_j and
d = 1 + 2 (r_1^2 + .. + r_j^2) (d = 1 for j = 0); the statistic is -(N - m - j) ln(1 - lambda / d),
the variance factor d / (N - m - j) and the p-value the chi-square(1) upper tail of the
statistic. Run: /usr/bin/python3 tests/diagnose/scan_reference.py
"""
import csv
import pathlib

import numpy as np
from scipy.stats import chi2

DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"
with open(DATA / "airline.csv") as handle:
    y = np.log([float(r[1]) for r in csv.reader(handle) if r[0] != "date"])
x = y[1:] - y[:-1]
x = x[12:] - x[:-12]
x = x - x.mean()
N = len(x)

for name, index in (("correlations", 0), ("variances", 1), ("statistics", 2), ("p-values", 3)):
    print(name)
    for m in range(4):
        row = []
        for j in range(4):
            ts = np.arange(m + j + 1, N)
            Y = np.stack([x[ts - k] for k in range(m + 1)], 1)
            X = np.stack([x[ts - j - 1 - k] for k in range(m + 1)], 1)
            A, B, S = Y.T @ Y, X.T @ X, Y.T @ X
            values, vectors = np.linalg.eig(np.linalg.solve(A, S) @ np.linalg.solve(B, S.T))
            i = np.argmin(values.real)
            lam, a = values[i].real, vectors[:, i].real
            s = 0.0
            if j >= 1:
                phi = -a[1:] / a[0]
                tw = np.arange(m + j, N)
                w = x[tw] - sum(phi[k - 1] * x[tw - k] for k in range(1, m + 1))
                w = w - w.mean()
                c = [w[:len(w) - k] @ w[k:] / len(w) for k in range(j + 1)]
                s = sum((c[k] / c[0]) ** 2 for k in range(1, j + 1))
            d = 1 + 2 * s
            ne = N - m - j
            stat = -ne * np.log(1 - lam / d)
            row.append((lam, d / ne, stat, chi2.sf(stat, 1))[index])
        print("  {" + ", ".join(f"{v:.12g}" for v in row) + "},")
