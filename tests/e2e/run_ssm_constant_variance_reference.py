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
