"""Times the scipy maximisation of the sample-selection likelihood of
tests/procs/limdep/ldv_kernel_sel_reference.py (the wage offers of married women with the
participation probit), the peer of cli_bench's selectionModelRun: the data read from the CSV, the
fit (BFGS with the analytic gradient, then Newton steps) and the standard errors from the
Hessian, and the fit alone. Median of 20 runs each, in milliseconds.
Run: /usr/bin/python3 bench/selection_scipy_timing.py
"""
import importlib.util
import os
import statistics
import time

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "..", "tests", "procs", "limdep", "ldv_kernel_sel_reference.py")


def load():
    spec = importlib.util.spec_from_file_location("selection_reference", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)  # reads the CSV
    return module


def whole():
    module = load()
    theta = module.fit()
    return np.sqrt(np.diag(np.linalg.inv(module.hessian(theta))))


def median_ms(task, runs=20):
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        task()
        times.append(1000 * (time.perf_counter() - started))
    return statistics.median(times)


if __name__ == "__main__":
    reference = load()
    print(f"data, fit and standard errors: {median_ms(whole):.1f} ms")
    print(f"fit alone: {median_ms(reference.fit):.1f} ms")
