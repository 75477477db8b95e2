#!/usr/bin/python3
"""Reference values of the collinear-regressor cases in esacf_collinear_test.cpp.

Series: y_t = cos(0.7 t + 0.3), t = 0..29, with the last value raised by 1 (no mean correction).
Every window of lagged regressors lies on the sinusoid, which satisfies the two-term recurrence
y_t = 2 cos(0.7) y_{t-1} - y_{t-2}, so the regressors y_{s-k} .. y_{s-1} of an AR(k) fit have
rank 2 for every k >= 2; only the dependent value at the end leaves the recurrence.

An AR(k) least-squares fit takes the regressors in the order y_{s-k}, .., y_{s-1} and drops each
one that is linear in the ones kept before it (relative residual sum of squares below 1e-12);
a dropped regressor gets coefficient 0 and the rest come from numpy.linalg.lstsq on the kept
columns. The iterated estimates follow Tsay and Tiao's recursion
phi(m, j) = phi(m+1, j-1) - phi(m, j-1) shifted by one lag times phi_{m+1}(m+1, j-1) / phi_m(m, j-1),
and cell (m, j) is the lag-(j+1) sample autocorrelation (mean corrected, divided by n) of the
series filtered by phi(m, j+1), with Bartlett's standard error.
Run: /usr/bin/python3 tests/diagnose/esacf_collinear_reference.py
"""
import numpy as np


def series():
    y = np.cos(0.7 * np.arange(30) + 0.3)
    y[-1] += 1.0
    return y


def ar_fit(y, k):
    rows = np.array([y[s - k:s + 1] for s in range(k, len(y))])  # (y_{s-k} .. y_{s-1}, y_s)
    X, dep = rows[:, :k], rows[:, k]
    kept = []
    for j in range(k):
        col = X[:, j]
        if kept:
            A = X[:, kept]
            resid = col - A @ np.linalg.lstsq(A, col, rcond=None)[0]
        else:
            resid = col
        if resid @ resid > 1e-12 * (col @ col):
            kept.append(j)
    beta = np.zeros(k)
    beta[kept] = np.linalg.lstsq(X[:, kept], dep, rcond=None)[0]
    return beta[::-1]  # lag 1 first


def iterate(rows, m):
    """phi(m, j) from phi(m+1, j-1) = rows[m+1] and phi(m, j-1) = rows[m] (lag 1 first)."""
    own, nxt = rows[m], rows[m + 1]
    ratio = nxt[m] / own[m - 1]
    out = np.empty(m)
    out[0] = nxt[0] + ratio
    for h in range(2, m + 1):
        out[h - 1] = nxt[h - 1] - own[h - 2] * ratio
    return out


def cell(y, phi, lag):
    m = len(phi)
    w = np.array([y[s] - phi @ y[s - m:s][::-1] for s in range(m, len(y))])
    w = w - w.mean()
    n = len(w)
    r = np.array([w[:n - i] @ w[i:] for i in range(lag + 1)]) / (w @ w)
    se = np.sqrt((1 + 2 * np.sum(r[1:lag] ** 2)) / n)
    return r[lag], se


def main():
    y = series()
    K = 5  # AR orders 3..3, MA orders 0..1
    rows = {k: ar_fit(y, k) for k in range(3, K + 1)}
    print("row 3 least squares (lag 1 first):", rows[3])
    first = {3: iterate(rows, 3), 4: iterate(rows, 4)}
    second = iterate(first, 3)
    for j, phi in ((0, first[3]), (1, second)):
        r, se = cell(y, phi, j + 1)
        print(f"cell (3, {j}): value {r:.15g}, standard error {se:.15g}")


main()
