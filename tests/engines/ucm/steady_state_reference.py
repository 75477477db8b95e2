#!/usr/bin/env python3
"""Reference for the steady-state fit of the UCM estimation tests: statsmodels'
UnobservedComponents (local level, exact diffuse initialisation) fitted to the test's
deterministic series, polished by three searches. The engine's log likelihood adds
0.5 log 2 pi for the one diffuse element."""
import warnings

import numpy as np
import statsmodels.api as sm

warnings.simplefilter("ignore")
t = np.arange(3000)
step = 0.05 * (((t * 7919) % 101) / 101.0 - 0.5)
noise = 0.3 * (((t * 104729) % 211) / 211.0 - 0.5)
y = 5.0 + np.cumsum(step) + noise
model = sm.tsa.UnobservedComponents(y, "llevel", use_exact_diffuse=True)
fit = model.fit(disp=False, method="lbfgs", maxiter=1000)
fit = model.fit(fit.params, disp=False, method="nm", maxiter=5000, xtol=1e-12, ftol=1e-14)
fit = model.fit(fit.params, disp=False, method="bfgs", maxiter=1000, gtol=1e-10,
                cov_type="approx")
print("variances (irregular, level):", repr(fit.params))
print("standard errors (inverse numerical Hessian):", fit.bse)
print("log likelihood:", repr(fit.llf))
