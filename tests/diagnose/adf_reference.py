#!/usr/bin/python3
"""Reference values of the augmented Dickey-Fuller tests in adf_regression_test.cpp.

tau and its p-value come from statsmodels' adfuller with the same number of lagged
differences (autolag=None) and deterministic terms ("n" zero mean, "c" single mean, "ct"
trend); rho = N (alpha - 1) / (1 - sum of the lagged-difference coefficients) from the same
regression fitted with statsmodels OLS. The seasonal regression without lags (y_t on 1 and
y_{t-12}) is fitted with OLS directly. Run: /usr/bin/python3 tests/diagnose/adf_reference.py
"""
import csv
import pathlib

import numpy as np
import statsmodels.api as sm
from statsmodels.tsa.stattools import adfuller

DATA = pathlib.Path(__file__).resolve().parents[2] / "examples" / "data"


def series(name, logged=False):
    with open(DATA / name) as handle:
        values = np.array([float(row[1]) for row in csv.reader(handle) if row[0] != "date"])
    return np.log(values) if logged else values


def rho(y, p, regression):
    d = np.diff(y)
    rows = range(p + 1, len(y))
    x = []
    for t in rows:
        r = []
        if regression in ("c", "ct"):
            r.append(1.0)
        if regression == "ct":
            r.append(float(t))
        r.append(y[t - 1])
        r.extend(d[t - 1 - j] for j in range(1, p + 1))
        x.append(r)
    fit = sm.OLS(d[p:], np.array(x)).fit()
    level = 1 if regression == "c" else 2 if regression == "ct" else 0
    gamma = fit.params[level] / (1.0 - fit.params[level + 1:].sum())
    return len(d[p:]) * gamma


cases = {
    "log airline": series("airline.csv", True),
    "Nile": series("nile.csv"),
    "differenced log airline": np.diff(series("airline.csv", True)),
}
for name, y in cases.items():
    for p in (0, 2):
        for regression in ("n", "c", "ct"):
            result = adfuller(y, maxlag=p, regression=regression, autolag=None)
            print(f"{name:24s} p={p} {regression:2s} tau={result[0]:.10f} "
                  f"pvalue={result[1]:.4f} rho={rho(y, p, regression):.10f} nobs={result[3]}")

y = series("airline.csv", True)
fit = sm.OLS(y[12:], sm.add_constant(y[:-12])).fit()
print(f"seasonal 12 single mean rho={(len(y) - 12) * (fit.params[1] - 1):.10f} "
      f"tau={(fit.params[1] - 1) / fit.bse[1]:.10f}")
fit = sm.OLS(y[12:], y[:-12]).fit()
print(f"seasonal 12 zero mean rho={(len(y) - 12) * (fit.params[0] - 1):.10f} "
      f"tau={(fit.params[0] - 1) / fit.bse[0]:.10f}")


def seasonal_two_step(y, season, p, constant):
    """The seasonal augmented regression in two steps, by numpy least squares: the
    autoregression of w_t = y_t - y_{t-S} on w_{t-1}..w_{t-p} (no constant) over the rows whose
    values all exist, then w~_t = w_t - sum phi_i w_{t-i} on [1], y~_{t-S} (y~ filtered alike) and
    w_{t-1}..w_{t-p} over t = S + p .. n - 1; rho = N gamma and tau = gamma / se(gamma)."""
    n = len(y)
    w = np.full(n, np.nan)
    w[season:] = y[season:] - y[:-season]
    rows = [t for t in range(p, n) if not np.isnan(w[t - p:t + 1]).any()]
    x = np.array([[w[t - i] for i in range(1, p + 1)] for t in rows])
    phi, *_ = np.linalg.lstsq(x, w[rows], rcond=None)

    def filtered(v):
        out = np.full(n, np.nan)
        for t in range(p, n):
            out[t] = v[t] - sum(phi[i - 1] * v[t - i] for i in range(1, p + 1))
        return out

    wf, yf = filtered(w), filtered(y)
    rows = [t for t in range(max(season, p), n)
            if not np.isnan([wf[t], yf[t - season]] + [w[t - i] for i in range(1, p + 1)]).any()]
    x = np.array([([1.0] if constant else []) + [yf[t - season]] + [w[t - i] for i in range(1, p + 1)]
                  for t in rows])
    fit = sm.OLS(wf[rows], x).fit()
    level = 1 if constant else 0
    return len(rows) * fit.params[level], fit.tvalues[level]


print()
for name, y, season in (("log airline", series("airline.csv", True), 12),
                        ("log UK gas", series("ukgas.csv", True), 4)):
    for p in (1, 2):
        for constant in (False, True):
            r, t = seasonal_two_step(y, season, p, constant)
            print(f"{name:12s} S={season} p={p} {'single' if constant else 'zero  '} "
                  f"rho={r:.10f} tau={t:.10f}")
