#!/usr/bin/env python3
# References for transfer_design_test.cpp and tests/procs/ucm_transfer_run_test.cpp: UK driver
# deaths (1969-1984) as a local level with the seat-belt law and its first lag as diffuse
# regression coefficients, from the first month (lagged law 0) or from the second.
#
# The diffuse likelihood is computed densely: the first differences remove the level,
#   dy = dX b + e,  Var(e) = S (tridiagonal: s_eta + 2 s_eps on the diagonal, -s_eps beside),
# and with b diffuse the likelihood is, up to a constant,
#   -1/2 [log|S| + log|dX' S^-1 dX| + r' S^-1 r],  r the GLS residual;
# b and its standard errors are the GLS estimates. The forecasts come from statsmodels' filter
# at those variances with an approximate diffuse start (kappa 1e9). statsmodels' exact diffuse
# start is not used: with these two collinear-until-1983 columns its smoothed coefficients
# differ from the GLS ones at the same variances.
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize

d = pd.read_csv('examples/data/ukdriverdeaths.csv')
y_all = d.deaths.values.astype(float)
law = d.law.values.astype(float)
X_all = np.c_[law, np.r_[0.0, law[:-1]]]
n = 192


def fit(first):
    y, X = y_all[first:n], X_all[first:n]
    dy, dX = np.diff(y), np.diff(X, axis=0)
    m = len(dy)

    def parts(p):
        s_eps, s_eta = p
        S = (np.diag(np.full(m, s_eta + 2 * s_eps)) + np.diag(np.full(m - 1, -s_eps), 1) +
             np.diag(np.full(m - 1, -s_eps), -1))
        A = dX.T @ np.linalg.solve(S, dX)
        b = np.linalg.solve(A, dX.T @ np.linalg.solve(S, dy))
        r = dy - dX @ b
        nll = 0.5 * (np.linalg.slogdet(S)[1] + np.linalg.slogdet(A)[1] + r @ np.linalg.solve(S, r))
        return nll, b, np.linalg.inv(A)

    res = minimize(lambda lp: parts(np.exp(lp))[0], np.log([6000.0, 30000.0]),
                   method='Nelder-Mead', options=dict(xatol=1e-11, fatol=1e-13, maxiter=20000))
    p = np.exp(res.x)
    _, b, cov = parts(p)
    se = np.sqrt(np.diag(cov))
    model = sm.tsa.UnobservedComponents(y, level='llevel', exog=X, mle_regression=False)
    model.ssm.initialize_approximate_diffuse(1e9)
    f = model.smooth(p).get_forecast(steps=12, exog=X_all[n:])
    print(f'from row {first}: variances {p[0]:.10g} {p[1]:.10g}')
    print(f'  coefficients {b} standard errors {se}')
    print(f'  forecasts {f.predicted_mean[:3]} standard errors {np.sqrt(f.var_pred_mean[:3])}')
    # The law's effect (smoothed: the coefficients are constant, so every time point uses the
    # GLS estimates) where the law holds in the month and the month before, and where it holds
    # only in the month (February 1983), with its variance.
    for x in ([1.0, 1.0], [1.0, 0.0]):
        x = np.array(x)
        print(f'  effect at {x}: {x @ b:.10g} variance {x @ cov @ x:.10g}')


fit(0)
fit(1)
