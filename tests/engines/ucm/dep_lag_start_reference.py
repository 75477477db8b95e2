#!/usr/bin/env python3
"""References for the least-squares start values of dependent lags (numpy and scipy).

log10 lynx without its mean (a model with a level and no slope); the dependent-lag
coefficients and input effects minimise sum_{t >= L} (w_t - beta x_t)^2 with w the series
through the product of the lag polynomials, L the product's degree.
"""
import numpy as np
import pandas as pd
from scipy.optimize import least_squares

data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"
y = np.log10(pd.read_csv(data + "lynx.csv").iloc[:, 1].values.astype(float))
x = y - y.mean()
n = len(x)
t = np.arange(n)
u = np.sin(0.7 * t)

# One group, lags 1 and 2, with the input sin(0.7 t): linear least squares over t >= 2.
D = np.column_stack([x[1:-1], x[:-2], u[2:]])
coef, *_ = np.linalg.lstsq(D, x[2:], rcond=None)
r = x[2:] - D @ coef
print("lags 1, 2 and an input:", repr(coef), "0.8 V =", repr(0.8 * r.var()))


# Two groups (1 - a B)(1 - b B^10), no input: nonlinear least squares over t >= 11.
def res(p):
    a, b = p
    return x[11:] - a * x[10:-1] - b * x[1:-10] + a * b * x[:-11]


fit = least_squares(res, [0.0, 0.0], xtol=1e-15, ftol=1e-15, gtol=1e-15)
print("(1 - a B)(1 - b B^10):", repr(fit.x), "0.8 V =", repr(0.8 * res(fit.x).var()))
