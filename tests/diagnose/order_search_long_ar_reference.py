#!/usr/bin/python3
"""Reference values of DiagnoseOrderSearch.DefaultLongAutoregressionSeparatesArFromMa.

Two series of n = 1000 from the test's 64-bit LCG (uniform innovations of variance 1): an AR(1)
with phi 0.6 and mean 100, and an MA(1) y_t = 100 + u_t + 0.6 u_{t-1}. The table by the method
of Hannan and Rissanen, computed apart from the code: the series centred at its mean; long
autoregressions of orders 1..6 (= pmax + qmax with pmax = qmax = 3) by Yule-Walker (statsmodels
yule_walker, method "mle"); the order with the smallest ln(S / L) + 2k / L (S the sum of squared
residuals from position k on, ties to the larger order); then for each (p, q) the OLS of y_s on
e_{s-q}..e_{s-1}, y_{s-p}..y_{s-1} over s >= t + max(p, q), and the cell
ln(SSE / N) + (p + q) ln(N) / N with N = L (cells with p > t and q > 0 are not formed).
statsmodels' own ARIMA fits by BIC order the AR(1) and MA(1) fits of each series the same way.
Run: /usr/bin/python3 tests/diagnose/order_search_long_ar_reference.py
"""
import numpy as np
from statsmodels.regression.linear_model import yule_walker
from statsmodels.tsa.arima.model import ARIMA


def lcg_uniform(n, state=20261229):
    out = []
    for _ in range(n):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        out.append(((state >> 11) / 9007199254740992.0 - 0.5) * 12 ** 0.5)
    return np.array(out)


def ar1(n):
    u, x, out = lcg_uniform(n), 0.0, []
    for v in u:
        x = 0.6 * x + v
        out.append(100.0 + x)
    return np.array(out)


def ma1(n):
    u = lcg_uniform(n)
    return 100.0 + u + 0.6 * np.concatenate(([0.0], u[:-1]))


def table(y, pmax=3, qmax=3, kmax=6):
    y = y - y.mean()
    n = len(y)
    best = None
    for k in range(1, kmax + 1):
        phi, _ = yule_walker(y, order=k, method="mle", demean=False)
        e = np.full(n, np.nan)
        for s in range(k, n):
            e[s] = y[s] - phi @ y[s - k:s][::-1]
        crit = np.log(np.nansum(e ** 2) / n) + 2 * k / n
        if best is None or crit <= best[0]:
            best = (crit, k, e)
    _, t, e = best
    cells = {}
    for p in range(pmax + 1):
        for q in range(qmax + 1):
            if p > t and q > 0:
                continue
            rows = range(t + max(p, q), n)
            x = np.array([[e[s - h] for h in range(q, 0, -1)] + [y[s - h] for h in range(p, 0, -1)]
                          for s in rows]).reshape(len(rows), p + q)
            dep = y[list(rows)]
            res = dep - x @ np.linalg.lstsq(x, dep, rcond=None)[0] if p + q else dep
            cells[p, q] = np.log(res @ res / n) + (p + q) * np.log(n) / n
    return t, cells


for name, y in (("AR(1)", ar1(1000)), ("MA(1)", ma1(1000))):
    t, cells = table(y)
    low = min(cells, key=cells.get)
    print(f"{name}: long AR order {t}, smallest cell {low}")
    for key in ((0, 0), (1, 0), (0, 1), (1, 1), (2, 0)):
        print(f"  {key}: {cells[key]:.10f}")
    bic = {o: ARIMA(y, order=o, trend="c").fit().bic for o in ((1, 0, 0), (0, 0, 1))}
    print(f"  statsmodels BIC: AR(1) {bic[1, 0, 0]:.3f}  MA(1) {bic[0, 0, 1]:.3f}")
