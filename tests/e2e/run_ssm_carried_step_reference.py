# Reference values of RunSsmScaleTest.AStepThatTheStateCarriesDoesNotSetTheScaleOfTheVariances
# (tests/e2e/run_ssm_scale_test.cpp): the Nile flow plus a jump J from 1899 on, in units u, as a
# local level that a pulse in 1899 moves (W= column, the jump's coefficient diffuse) or that a
# known input of J u in 1899 moves (state input), by statsmodels' exact diffuse filter.
#     /usr/bin/python3 tests/e2e/run_ssm_carried_step_reference.py
# A pulse in the level's transition into 1899 puts the coefficient in the level from 1899 on:
# the model is the local level with the step (0 before 1899, 1 from then on) as a regressor
# whose coefficient is diffuse, whatever J (tests/e2e/run_ssm_step_regressor_reference.py: the
# maximum has the level variance 0 and the irregular RSS / (n - 2) of the regression on an
# intercept and the step). A known input is the plain local level of the flow itself.
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize

nile = pd.read_csv('examples/data/nile.csv')
flow = nile.flow.to_numpy(float)
step = (pd.to_datetime(nile.date).dt.year.to_numpy() >= 1899).astype(float)

for u in (1.0, 1e3, 1e6):
    for jump in (1e3, 1e6):
        y = (flow + jump * step) * u
        m = sm.tsa.UnobservedComponents(y, 'llevel', exog=step[:, None], mle_regression=False,
                                        use_exact_diffuse=True)
        best = None
        for start in ([15000.0, 1500.0], [1e4, 1e2], [2e4, 10.0]):
            for method in ('lbfgs', 'nm'):
                extra = {'pgtol': 1e-12, 'factr': 10} if method == 'lbfgs' else {}
                r = m.fit(start_params=np.array(start) * u * u, method=method, maxiter=5000,
                          disp=False, **extra)
                if best is None or r.llf > best.llf:
                    best = r
        # statsmodels counts log 2 pi for all 100 values, the procedure's diffuse likelihood for
        # the 98 after the level and the coefficient.
        print(u, jump, best.params / u / u, best.llf + np.log(2 * np.pi) + 98 * np.log(u))
# irregular 16300.58 and level variance below 1e-9 in every cell, the likelihood
# -618.1092649210 (to 1e-11); the irregular's exact value, RSS / (n - 2):
X = np.column_stack([np.ones(len(flow)), step])
residual = flow - X @ np.linalg.lstsq(X, flow, rcond=None)[0]
h = residual @ residual / (len(flow) - 2)
print(h)
# 16300.583616780
# The variances' lower bound (1.05e-8 of the data's variance unit for the level) costs the
# likelihood its slope there: 1.7e-6.
m = sm.tsa.UnobservedComponents(flow, 'llevel', exog=step[:, None], mle_regression=False,
                                use_exact_diffuse=True)
print(m.loglike([h, 0.0]) - m.loglike([h, 1.053671e-8]))
# 1.7e-06

# The known input: the local level of the flow itself, with one diffuse element (99 values).
m = sm.tsa.UnobservedComponents(flow, 'llevel', use_exact_diffuse=True)
r = minimize(lambda p: -m.loglike(np.exp(p)), np.log([15000.0, 1500.0]), method='Nelder-Mead',
             options={'xatol': 1e-12, 'fatol': 1e-14, 'maxiter': 20000})
print(np.exp(r.x), -r.fun + 0.5 * np.log(2 * np.pi))
# [15098.51842312  1469.17665163] -632.5456250839 (irregular, level; the likelihood in units u
# less 99 log u)
