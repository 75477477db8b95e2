#!/usr/bin/env python3
"""The basic structural model fit of bench/ssm_bsm.sh in statsmodels: UnobservedComponents with
a local linear trend, a trigonometric season of period 12 (its six harmonics, one variance for
all) and an irregular, the exact diffuse start, fitted by maximum likelihood (L-BFGS, its
gradient by differences): the model the SSM procedure fits. Prints the seconds of
reading and fitting (after the imports), of the fit alone, the variances and the log likelihood.

    /usr/bin/python3 bench/ssm_bsm_statsmodels.py DIR/bsm.csv
"""
import sys
import time
import warnings

import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
start = time.perf_counter()
y = pd.read_csv(sys.argv[1])["y"].values.astype(float)
model = sm.tsa.UnobservedComponents(y, level="lltrend",
                                    freq_seasonal=[{"period": 12, "harmonics": 6}],
                                    use_exact_diffuse=True)
fit_start = time.perf_counter()
res = model.fit(disp=False, maxiter=500, pgtol=1e-10, factr=10.0)
end = time.perf_counter()
p = dict(zip(model.param_names, res.params))
print(f"statsmodels whole {end - start:.3f} fit {end - fit_start:.3f} "
      f"level {p['sigma2.level']:.10g} slope {p['sigma2.trend']:.10g} "
      f"season {p['sigma2.freq_seasonal_12(6)']:.10g} irregular {p['sigma2.irregular']:.10g} "
      f"loglik {res.llf:.10f}")
