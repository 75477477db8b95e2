#!/usr/bin/python3
# Reference values of the two-step estimator tests: Heckman's two-step fit of the wage offers of
# married women (log wage on education, experience and its square; participation probit on
# non-wife income, education, experience, its square, age and the numbers of young and older
# children; Wooldridge, Econometric Analysis of Cross Section and Panel Data, example 17.5),
# from examples/data/psid1976_lwage.csv, with statsmodels' probit and numpy's least squares.
# Wooldridge reports lambda 0.032 (se 0.134) and education 0.109 (0.016).
# Run: /usr/bin/python3 tests/procs/limdep/ldv_two_step_reference.py
import os

import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.stats import norm

here = os.path.dirname(os.path.abspath(__file__))
d = pd.read_csv(os.path.join(here, '../../../examples/data/psid1976_lwage.csv'))
s = (d.participation == 'yes').astype(float).values
Z = sm.add_constant(d[['nwifeinc', 'education', 'experience', 'expersq', 'age', 'youngkids',
                       'oldkids']]).values
probit = sm.Probit(s, Z).fit(disp=0, tol=1e-12, maxiter=200, method='newton')
g, Vg = probit.params, probit.cov_params()
zg = Z @ g
lam = norm.pdf(zg) / norm.cdf(zg)
sel = s == 1
X = np.column_stack([np.ones(sel.sum()), d.loc[sel, ['education', 'experience', 'expersq']].values,
                     lam[sel]])
y = d.lwage.values[sel]
XtX = X.T @ X
B = np.linalg.inv(XtX)
b = B @ X.T @ y
rss = float((y - X @ b) @ (y - X @ b))
N, k = X.shape
V_uncorrected = rss / (N - k) * B
delta = lam[sel] * (lam[sel] + zg[sel])
sigma2 = (rss + b[-1] ** 2 * delta.sum()) / N
rho2 = b[-1] ** 2 / sigma2
A1 = (X * delta[:, None]).T @ X
A2 = (X * delta[:, None]).T @ Z[sel]
V_corrected = sigma2 * B @ (XtX - rho2 * A1 + rho2 * A2 @ Vg @ A2.T) @ B
sst = float(((y - y.mean()) ** 2).sum())

np.set_printoptions(precision=15, linewidth=150)
print('probit gamma', g)
print('probit covariance (packed lower, by rows)', Vg[np.tril_indices(len(g))])
print('probit standard errors', np.sqrt(np.diag(Vg)))
print('probit log likelihood', probit.llf)
print('coefficients', b)
print('uncorrected standard errors', np.sqrt(np.diag(V_uncorrected)))
print('corrected standard errors', np.sqrt(np.diag(V_corrected)))
print('corrected covariance (packed lower)', V_corrected[np.tril_indices(k)])
print('rss', rss, 'sst', sst, 'n', N, 'sigma', np.sqrt(sigma2), 'rho', b[-1] / np.sqrt(sigma2))

# The second stage by maximum likelihood (SECONDSTAGE=MLE): the normal linear model of the
# selected log wages on the regressors and the ratio, whose maximum is the least-squares fit with
# sigma^2 = RSS / n; the covariance is the inverse information, sigma^2 (X'X)^-1 for the
# coefficients and sigma^2 / (2 n) for sigma.
sigma_ml = np.sqrt(rss / N)
print('ML sigma', sigma_ml, 'se', sigma_ml / np.sqrt(2 * N))
print('ML standard errors', sigma_ml * np.sqrt(np.diag(B)))
print('ML log likelihood', -N / 2 * (np.log(2 * np.pi * sigma_ml ** 2) + 1))
