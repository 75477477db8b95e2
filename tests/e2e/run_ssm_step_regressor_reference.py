# Reference values of RunSsmScaleTest.AStepRegressorDoesNotSetTheScaleOfTheVariances
# (tests/e2e/run_ssm_scale_test.cpp): the Nile flow plus a jump of 1e5 from 1899 on, a local
# level with the step (0 before 1899, 1 from 1899 on) as a regressor, by statsmodels' exact
# diffuse filter with the step's coefficient a diffuse state. The jump is absorbed by the
# coefficient: the maximum is that of the flow itself with the dam's step, where the level
# variance is 0.
#     /usr/bin/python3 tests/e2e/run_ssm_step_regressor_reference.py
import numpy as np
import pandas as pd
import statsmodels.api as sm

nile = pd.read_csv('examples/data/nile.csv')
flow = nile.flow.to_numpy(float)
step = (pd.to_datetime(nile.date).dt.year.to_numpy() >= 1899).astype(float)
y = flow + 1e5 * step


def model(y, x):
    return sm.tsa.UnobservedComponents(y, 'llevel', exog=x[:, None], mle_regression=False,
                                       use_exact_diffuse=True)


m = model(y, step)
best = None
for start in ([15000.0, 1500.0], [1e4, 1e2], [1e3, 1e4], [2e4, 10.0], [100.0, 100.0]):
    for method in ('lbfgs', 'nm'):
        extra = {'pgtol': 1e-12, 'factr': 10} if method == 'lbfgs' else {}
        r = m.fit(start_params=start, method=method, maxiter=5000, disp=False, **extra)
        if best is None or r.llf > best.llf:
            best = r
print(best.params, best.llf)
# [1.63005822e+04 3.13e-11] -619.9471419874  (irregular, level: the level variance is 0 to the
# optimizer's precision)
# With no level variance the model is the regression of y on an intercept and the step with
# independent errors, whose diffuse (restricted) likelihood has its maximum at RSS / (n - 2):
X = np.column_stack([np.ones(len(y)), step])
residual = y - X @ np.linalg.lstsq(X, y, rcond=None)[0]
print(residual @ residual / (len(y) - 2))
# 16300.583616780
# statsmodels counts log 2 pi for all 100 values, the procedure's diffuse likelihood for the 98
# after the two diffuse elements (the level and the coefficient):
print(best.llf + np.log(2 * np.pi))
# -618.1092649210
# In units u of the flow and c of the step the maximum is the irregular variance times u^2 and
# the likelihood less 98 log u + log c (the coefficient's diffuse term); statsmodels' own filter
# at the scaled parameters agrees:
for u in (1.0, 10.0, 1e3, 1e6):
    for c in (1e-3, 1.0, 1e6):
        ll = model(u * y, c * step).loglike(best.params * u * u) + np.log(2 * np.pi)
        print(u, c, ll + 98 * np.log(u) + np.log(c))
# -618.10926492 in every cell (to 1e-9)
