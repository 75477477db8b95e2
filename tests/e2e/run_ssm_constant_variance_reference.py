# References for run_ssm_constant_variance_test.cpp (run from the repository root with the system
# python3): the exact diffuse log likelihood of the Nile flows under a local level model and a
# local linear trend at the fixed variances that the test's programming statements assign.
import pandas as pd
import statsmodels.api as sm

y = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
level = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True)
for q in [1469.1, 1400.0, 25.0]:
    # irregular, level
    print('llevel irregular 15099 level %g llf %.10f' % (q, level.loglike([15099.0, q])))
trend = sm.tsa.UnobservedComponents(y, 'lltrend', use_exact_diffuse=True)
# irregular, level, slope
print('lltrend irregular 15000 level 1400 slope 10 llf %.10f' %
      trend.loglike([15000.0, 1400.0, 10.0]))
# The local level with a known start, mean 900 (A0=) and variance 1e4 (COV1=), no diffuse
# element: the Kalman filter's prediction-error decomposition written out (the model's own
# start would replace a known initialisation of UnobservedComponents).
import numpy as np
a, p, h, q, llf = 900.0, 1e4, 15099.0, 1469.1, 0.0
for v in y:
    f, e = p + h, v - a
    llf -= 0.5 * (np.log(2 * np.pi) + np.log(f) + e * e / f)
    a, p = a + p / f * e, p * h / f + q
print('llevel known start 900, 1e4 llf %.10f' % llf)
