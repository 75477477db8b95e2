# Data and reference values of RunSsmScaleTest.ALongLocalLevelSeriesHasTheMaximumInTwoUnits
# (tests/e2e/run_ssm_scale_test.cpp): a seeded local level series of 3000 values (level steps of
# standard deviation 0.5, noise 2), written to tests/data/ssm_long_level.csv, and the maximum
# of its exact diffuse likelihood by statsmodels, checked by a zero gradient.
#     /usr/bin/python3 tests/e2e/run_ssm_long_level_reference.py
import random

import numpy as np
import pandas as pd
import statsmodels.api as sm

rng = random.Random(3000)
level, rows = 50.0, []
for t in range(3000):
    level += rng.gauss(0.0, 0.5)
    rows.append((t + 1, round(level + rng.gauss(0.0, 2.0), 6)))
with open('tests/data/ssm_long_level.csv', 'w') as f:
    f.write('t,y\n')
    for t, y in rows:
        f.write('%d,%.6f\n' % (t, y))

y = pd.read_csv('tests/data/ssm_long_level.csv').y.to_numpy(float)
m = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True)
r = m.fit(start_params=[4.0, 0.25], method='lbfgs', pgtol=1e-12, factr=10, maxiter=1000,
          disp=False)
r = m.fit(start_params=r.params, method='bfgs', gtol=1e-10, maxiter=1000, disp=False)
print('%.12g %.12g %.13g' % (r.params[0], r.params[1], r.llf + 0.5 * np.log(2 * np.pi)))
print('score', m.score(r.params))
