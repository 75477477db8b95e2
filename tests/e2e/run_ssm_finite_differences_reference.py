# The maximum of the Nile flows' local level likelihood (tests/e2e/run_ssm_finite_differences_test.cpp):
# the exact diffuse filter written out (the level starts at the first flow with variance
# H + Q after it), maximised over log variances by scipy's BFGS.
#     /usr/bin/python3 tests/e2e/run_ssm_finite_differences_reference.py
# prints [1469.17238986 15098.52340386] -632.5456251030456; in units of s the variances scale by
# s^2 and the log likelihood by -99 log s (99 observations after the diffuse one).
import numpy as np
import pandas as pd
from scipy.optimize import minimize

y = pd.read_csv('examples/data/nile.csv').iloc[:, 1].values.astype(float)


def loglik(q, h):
    a, p = y[0], h + q
    total = 0.0
    for t in range(1, len(y)):
        f = p + h
        v = y[t] - a
        total += -0.5 * (np.log(2 * np.pi) + np.log(f) + v * v / f)
        k = p / f
        a, p = a + k * v, p * (1 - k) + q
    return total


fit = minimize(lambda th: -loglik(np.exp(th[0]), np.exp(th[1])), [7, 9.5], method='BFGS',
               options={'gtol': 1e-10})
print(np.exp(fit.x), -fit.fun)
