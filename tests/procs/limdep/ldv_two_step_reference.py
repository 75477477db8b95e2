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

# A weighted second stage (LdvTwoStepRun.WeightedSecondStage): eight rows, the selection
# equation 0.2 + 0.8 x at its given covariance, the outcome on an intercept, z and the ratio over
# the six selected rows, weighed by the normalised WEIGHT g: v = N g / sum of the selected g.
x = np.array([-1.2, -0.5, 0.1, 0.4, 0.9, 1.3, -0.3, 0.7])
z = np.array([0.5, -1.1, 0.3, 1.7, -0.4, 0.8, 1.0, -0.6])
chosen = np.array([1, 0, 1, 1, 1, 1, 0, 1], bool)
yy = np.array([1.0, np.nan, 0.4, 2.1, 0.7, 1.9, np.nan, 0.2])
gw = np.array([1, 3, 2, 0.5, 1.5, 1, 2, 2.5])
gamma2 = np.array([0.2, 0.8])
Vg2 = np.array([[0.04, 0.01], [0.01, 0.09]])
Z2 = np.column_stack([np.ones(8), x])
z2 = Z2 @ gamma2
lam2 = norm.pdf(z2) / norm.cdf(z2)
n2 = chosen.sum()
v = n2 * gw[chosen] / gw[chosen].sum()
X2 = np.column_stack([np.ones(n2), z[chosen], lam2[chosen]])
y2 = yy[chosen]
XtVX = X2.T @ (v[:, None] * X2)
B2 = np.linalg.inv(XtVX)
b2 = B2 @ X2.T @ (v * y2)
rss2 = float(v @ (y2 - X2 @ b2) ** 2)
V2u = rss2 / (n2 - 3) * B2
d2 = lam2[chosen] * (lam2[chosen] + z2[chosen]) * v
s2 = (rss2 + b2[-1] ** 2 * d2.sum()) / n2
r2 = b2[-1] ** 2 / s2
A1w = X2.T @ (d2[:, None] * X2)
A2w = X2.T @ (d2[:, None] * Z2[chosen])
V2c = s2 * B2 @ (XtVX - r2 * A1w + r2 * A2w @ Vg2 @ A2w.T) @ B2
print('weighted: lambdas', lam2)
print('weighted: coefficients', b2, 'rss', rss2)
print('weighted: uncorrected covariance (packed lower)', V2u[np.tril_indices(3)])
print('weighted: corrected covariance (packed lower)', V2c[np.tril_indices(3)])

# The HECKIT example (examples/programs/psid1976_heckit.tm) on psid1976.csv: participation on
# age, education, young and older children, family income and living in a city (the level "no"
# against the reference "yes"); the hourly wage on education, experience and its square, the
# city, education by city and the husband's education within not having gone to college, and
# the ratio, with Heckman's corrected covariance.
e = pd.read_csv(os.path.join(here, '../../../examples/data/psid1976.csv'))
works = (e.participation == 'yes').astype(float).values
cityno = (e.city == 'no').astype(float).values
collegeno = (e.college == 'no').astype(float).values
Ze = np.column_stack([np.ones(len(e)), e.age, e.education, e.youngkids, e.oldkids, e.fincome,
                      cityno])
pe = sm.Probit(works, Ze).fit(disp=0, method='newton', tol=1e-12, maxiter=100)
ze = Ze @ pe.params
le = norm.pdf(ze) / norm.cdf(ze)
we = works == 1
Xe = np.column_stack([np.ones(len(e)), e.education, e.experience, e.experience ** 2, cityno,
                      cityno * e.education, collegeno * e.heducation, le])[we]
ye = e.wage.values[we]
Be = np.linalg.inv(Xe.T @ Xe)
be = Be @ Xe.T @ ye
rsse = float(((ye - Xe @ be) ** 2).sum())
de = le[we] * (le[we] + ze[we])
s2e = (rsse + be[-1] ** 2 * de.sum()) / len(ye)
r2e = be[-1] ** 2 / s2e
A1e = (Xe * de[:, None]).T @ Xe
A2e = (Xe * de[:, None]).T @ Ze[we]
Vce = s2e * Be @ (Xe.T @ Xe - r2e * A1e + r2e * A2e @ pe.cov_params() @ A2e.T) @ Be
print('example: probit log likelihood', pe.llf)
print('example: coefficients', be)
print('example: corrected standard errors', np.sqrt(np.diag(Vce)))
print('example: rss', rsse)
