#!/usr/bin/env python3
"""The small-order fits of bench/ssm_small_orders.sh in statsmodels: UnobservedComponents with
a local linear trend and an irregular ("trend", state order 2), or with a trigonometric
quarterly season too (its two harmonics, one variance: "bsm", order 5), the exact diffuse start,
fitted by maximum likelihood (L-BFGS, its gradient by differences): the models the SSM procedure
fits. Prints the seconds of reading and fitting (after the imports), of the fit alone, the
variances and the log likelihood.

    /usr/bin/python3 bench/ssm_small_orders_statsmodels.py trend DIR/local_level.csv
    /usr/bin/python3 bench/ssm_small_orders_statsmodels.py bsm DIR/bsm.csv
"""
import sys
import time
import warnings

import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
start = time.perf_counter()
y = pd.read_csv(sys.argv[2])["y"].values.astype(float)
seasons = [{"period": 4, "harmonics": 2}] if sys.argv[1] == "bsm" else None
model = sm.tsa.UnobservedComponents(y, level="lltrend", freq_seasonal=seasons,
                                    use_exact_diffuse=True)
fit_start = time.perf_counter()
res = model.fit(disp=False, maxiter=500, pgtol=1e-10, factr=10.0)
end = time.perf_counter()
values = " ".join(f"{n} {v:.10g}" for n, v in zip(model.param_names, res.params))
print(f"statsmodels {sys.argv[1]} whole {end - start:.3f} fit {end - fit_start:.3f} {values} "
      f"loglik {res.llf:.10f}")
