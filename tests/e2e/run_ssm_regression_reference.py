# Reference values of the regression tables in tests/e2e/run_ssm_estimates_test.cpp, computed
# without any state space code: generalised least squares with the covariance of the data
# written out in full.
#     /usr/bin/python3 tests/e2e/run_ssm_regression_reference.py
import numpy as np
import pandas as pd

np.set_printoptions(precision=12)


def gls(X, y, V):
    Vi = np.linalg.inv(V)
    C = np.linalg.inv(X.T @ Vi @ X)
    return C @ X.T @ Vi @ y, np.sqrt(np.diag(C))


# Nile flow: a random walk level (variance 1469.1) observed with white noise (variance 15099)
# and a step of the flow from 1899 on. The diffuse initial level is a fixed effect, so the
# data are y = mu 1 + beta shift + u with Cov(u)_ij = 1469.1 min(i, j) + 15099 [i = j].
nile = pd.read_csv('examples/data/nile.csv')
y = nile.flow.values.astype(float)
n = len(y)
shift = (pd.to_datetime(nile.date).dt.year.values >= 1899).astype(float)
i = np.arange(n)
V = 15099.0 * np.eye(n) + 1469.1 * np.minimum.outer(i, i)
print('nile', *gls(np.column_stack([np.ones(n), shift]), y, V))
# nile [1111.720974245623 -315.737268257723] [63.499277215967 97.639214195725]
# The same coefficient as a state regression (a pulse in 1899 moving the level through W) is
# the same model: the level from 1899 on is the initial level plus the coefficient.

# Seat belts: two regressions with independent white noise. Each equation is least squares on
# its own; its maximum likelihood noise variance under the diffuse likelihood is RSS / (n - 2).
belts = pd.read_csv('examples/data/seatbelts.csv')
X = np.column_stack([np.ones(len(belts)), belts.law.values])
for name in ['logfront', 'logrear']:
    z = belts[name].values
    b = np.linalg.lstsq(X, z, rcond=None)[0]
    s2 = np.sum((z - X @ b) ** 2) / (len(z) - 2)
    print(name, b, np.sqrt(np.diag(s2 * np.linalg.inv(X.T @ X))))
# logfront [ 6.757464355118 -0.420073724291] [0.013158625706 0.038018697144]
# logrear [5.969677909668 0.026390559708] [0.016206513423 0.046824838656]
