#!/usr/bin/env python3
"""Times statsmodels' UnobservedComponents fits of the models that cli_bench's
stateSpaceExampleRun fits with the state space procedure: the local level model of the Nile flow
(examples/programs/nile_ssm_level.tm) and the basic structural model of the log airline
passengers (examples/programs/airline_ssm_bsm.tm: local linear trend, trigonometric monthly
season with one variance, white noise). Exact diffuse initialisation, as the procedure. Prints
the best of `repeat` times for reading the data and fitting (statsmodels' default L-BFGS over the
variances, the gradient by complex-step differences), for the fit alone, and the estimates, the
log-likelihood and the optimizer's calls.

    /usr/bin/python3 bench/ssm_statsmodels_timing.py
"""
import time
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/bench/", 1)[0] + "/examples/data/"


def best_of(repeat, work):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = work()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def report(label, file, column, spec, repeat=20):
    def read_and_fit():
        y = pd.read_csv(data + file)[column].values.astype(float)
        return sm.tsa.UnobservedComponents(y, use_exact_diffuse=True, **spec).fit(disp=False)

    y = pd.read_csv(data + file)[column].values.astype(float)
    model = sm.tsa.UnobservedComponents(y, use_exact_diffuse=True, **spec)
    whole, res = best_of(repeat, read_and_fit)
    fit, _ = best_of(repeat, lambda: model.fit(disp=False))
    retvals = res.mle_retvals
    print(f"{label}: data and fit {1000 * whole:.1f} ms, fit alone {1000 * fit:.1f} ms; "
          f"llf {res.llf:.4f}; {retvals.get('iterations')} iterations, "
          f"{retvals.get('fcalls')} objective calls, each gradient by complex-step differences")
    for name, value in zip(model.param_names, res.params):
        print(f"    {name} = {value:.6g}")


report("Nile local level", "nile.csv", "flow", {"level": "llevel"})
report("log airline basic structural model", "airline_log.csv", "logair",
       {"level": "lltrend", "freq_seasonal": [{"period": 12}]})
