# Reference for run_drav_bayes_test.cpp (MarginalLikelihoodMatchesAGridIntegral); run from the
# repository root with the system python3 (numpy, scipy, pandas). Prints -598.0440160838764.
# The log marginal likelihood of a probit of participation on income (swisslabor) with
# independent N(0, 100) priors: the integral of likelihood x prior over a dense grid in the
# coordinates whitened by the posterior mode's curvature (the Laplace axes), 601 x 601 points
# over +-9 of them, by the trapezoid rule.
import numpy as np, pandas as pd
from scipy import stats, optimize
d = pd.read_csv('examples/data/swisslabor.csv')
y = (d['participation'] == 'yes').values.astype(float); x = d['income'].values
def logpost(b):
    z = b[0] + b[1] * x
    return (np.sum(y * stats.norm.logcdf(z) + (1 - y) * stats.norm.logcdf(-z))
            + stats.norm.logpdf(b[0], 0, 10) + stats.norm.logpdf(b[1], 0, 10))
r = optimize.minimize(lambda b: -logpost(b), [6.0, -0.57], method='BFGS', options={'gtol': 1e-10})
mode, top = r.x, -r.fun
h = 1e-4; H = np.zeros((2, 2))
for i in range(2):
    for j in range(2):
        e_i = np.eye(2)[i] * h; e_j = np.eye(2)[j] * h
        H[i, j] = -(logpost(mode + e_i + e_j) - logpost(mode + e_i - e_j) - logpost(mode - e_i + e_j) + logpost(mode - e_i - e_j)) / (4 * h * h)
L = np.linalg.cholesky(np.linalg.inv(H))
g = np.linspace(-9, 9, 601); step = g[1] - g[0]
vals = np.array([[np.exp(logpost(mode + L @ np.array([u, v])) - top) for v in g] for u in g])
w = np.full(601, step); w[0] = w[-1] = step / 2
integral = w @ vals @ w * abs(np.linalg.det(L))
print(repr(top + np.log(integral)))
