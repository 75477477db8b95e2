# The expected numbers of tests/e2e/run_ssm_deplag_test.cpp: Lake Huron (examples/data/
# lakehuron.csv) regressed on its own lags 1 and 2 inside the state space model.
#
# With the lags in the state, the likelihood of the model is that of the data given its first
# two observations (each of observations 1 and 2 carries a free diffuse term for what the values
# before the sample contribute), and the remaining diffuse elements count as in the exact
# diffuse likelihood of the procedure: -0.5 log 2 pi is left out for each diffuse element.
#
# 1. The centred series with an irregular only: y(t) = phi1 y(t-1) + phi2 y(t-2) + e(t). Its
#    likelihood is the closed form of conditional least squares, maximised by ordinary least
#    squares of y(t) on y(t-1), y(t-2) (t = 3..98) with variance RSS / 96.
# 2. The level series with a random walk level and an irregular: given the lags,
#    z(t) = y(t) - phi1 y(t-1) - phi2 y(t-2) (t = 3..98) is the local level model, whose exact
#    diffuse log likelihood statsmodels gives; statsmodels counts -0.5 log 2 pi for the level's
#    diffuse observation too, so the procedure's value is statsmodels' + 0.5 log 2 pi. Its
#    maximum over (phi1, phi2, both variances) by BFGS, then Nelder-Mead from there.
#
# Run with /usr/bin/python3 (numpy 1.24, scipy, statsmodels 0.13).
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize

data = pd.read_csv('examples/data/lakehuron.csv')


def conditional(y, p1, p2, s2):
    e = y[2:] - p1 * y[1:-1] - p2 * y[:-2]
    return -0.5 * np.sum(np.log(2 * np.pi * s2) + e ** 2 / s2)


y = data.centred.values
for p2 in (0.0, -1e-9, -1e-2, -0.238):
    print('fixed', p2, repr(conditional(y, 0.8364289385, p2, 0.5090643625)))
for scale in (1.0, 1000.0):
    ys = scale * y
    X = np.column_stack([ys[1:-1], ys[:-2]])
    b = np.linalg.lstsq(X, ys[2:], rcond=None)[0]
    e = ys[2:] - X @ b
    s2 = e @ e / len(e)
    print('cls', scale, repr(b[0]), repr(b[1]), repr(s2), repr(conditional(ys, b[0], b[1], s2)))

y = data.level.values


def local_level(p1, p2, irregular, level):
    z = y[2:] - p1 * y[1:-1] - p2 * y[:-2]
    model = sm.tsa.UnobservedComponents(z, level='llevel', use_exact_diffuse=True)
    return model.loglike([irregular, level]) + 0.5 * np.log(2 * np.pi)


print('level fixed', repr(local_level(0.9, -0.2, 0.4, 0.05)))
f = lambda x: -local_level(x[0], x[1], np.exp(x[2]), np.exp(x[3]))
r = minimize(f, [0.9, -0.2, np.log(0.4), np.log(0.05)], method='BFGS', options={'gtol': 1e-9})
r = minimize(f, r.x, method='Nelder-Mead', options={'xatol': 1e-10, 'fatol': 1e-12,
                                                    'maxiter': 20000})
print('level max', *map(repr, r.x[:2]), *map(repr, np.exp(r.x[2:])), repr(-r.fun))

# 3. Two responses (examples/data/varma_pair.csv): y1 on y1(t-1), y2(t-1), y2(t-2) with
#    coefficients 0.4, 0.3, -0.2 and an irregular of variance 0.7; y2 on y2(t-1) with 0.5 and
#    an irregular of variance 1.3. Given the first two observations of y1 and the first of y2,
#    the two equations' conditional likelihoods add up.
pair = pd.read_csv('examples/data/varma_pair.csv')
y1, y2 = pair.y1.values, pair.y2.values
e1 = y1[2:] - 0.4 * y1[1:-1] - 0.3 * y2[1:-1] + 0.2 * y2[:-2]
e2 = y2[1:] - 0.5 * y2[:-1]
gauss = lambda e, s2: -0.5 * np.sum(np.log(2 * np.pi * s2) + e ** 2 / s2)
print('pair', repr(gauss(e1, 0.7) + gauss(e2, 1.3)))

# 4. Two responses with lag columns nothing loads: y1 on y1(t-1..t-3) with 0.4, 0.1, -0.1 and
#    y2(t-1..t-3) with 0.3, -0.2, 0.1 (irregular 0.7), y2 on y2(t-1) with 0.5 (irregular 1.3).
#    Given the first three observations of y1 and the first of y2 the equations' conditional
#    likelihoods add up, and the predictions from observation 4 on are the conditional means
#    with the irregulars' variances. The maximum is each equation's least squares fit with
#    variance RSS / (its observations).
t = np.arange(3, 120)
X1 = np.column_stack([y1[t - 1], y1[t - 2], y1[t - 3], y2[t - 1], y2[t - 2], y2[t - 3]])
b1 = np.array([0.4, 0.1, -0.1, 0.3, -0.2, 0.1])
e1 = y1[t] - X1 @ b1
e2 = y2[1:] - 0.5 * y2[:-1]
print('unused lags', repr(gauss(e1, 0.7) + gauss(e2, 1.3)), 'prediction at 4', repr(X1[0] @ b1))
c1 = np.linalg.lstsq(X1, y1[t], rcond=None)[0]
r1 = y1[t] - X1 @ c1
c2 = (y2[:-1] @ y2[1:]) / (y2[:-1] @ y2[:-1])
r2 = y2[1:] - c2 * y2[:-1]
s1, s2 = r1 @ r1 / len(r1), r2 @ r2 / len(r2)
print('unused lags max', *map(repr, c1), repr(c2), repr(s1), repr(s2),
      repr(gauss(r1, s1) + gauss(r2, s2)))
