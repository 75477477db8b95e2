#!/usr/bin/env python3
"""The local level cases of bench/ssm_local_level.sh in statsmodels: the maximum likelihood fit
of UnobservedComponents(level="llevel") with the exact diffuse start (L-BFGS, its gradient by
differences) and the log likelihood at the fixed variances (16, 100) of the parameter data set.
Prints the seconds of reading and fitting (after the imports), of the fit alone, of one loglike
call, and the variances.

    /usr/bin/python3 bench/ssm_local_level_statsmodels.py DIR/local_level.csv
"""
import sys
import time
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
start = time.perf_counter()
y = pd.read_csv(sys.argv[1])["y"].values.astype(float)
model = sm.tsa.UnobservedComponents(y, level="llevel", use_exact_diffuse=True)
fit_start = time.perf_counter()
res = model.fit(disp=False, pgtol=1e-10, factr=10.0)
end = time.perf_counter()
params = np.array([100.0, 16.0])  # irregular, level
ll_start = time.perf_counter()
llf = model.loglike(params)
ll_end = time.perf_counter()
print(f"statsmodels whole {end - start:.3f} fit {end - fit_start:.3f} "
      f"loglike {ll_end - ll_start:.3f} level {res.params[1]:.10g} irregular {res.params[0]:.10g} "
      f"llf_fixed {llf:.10f}")
