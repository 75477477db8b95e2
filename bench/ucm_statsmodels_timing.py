#!/usr/bin/env python3
"""Times statsmodels' state-space filter (UnobservedComponents.loglike) on the models and
series of engines_ucm_bench.cpp, for the side-by-side comparison of time per likelihood.

statsmodels carries a trigonometric season of period s in s states (the engine in s - 1: the
sine state of the half-period harmonic never reaches the observation), so its models have one
state more: 14 and 55.
"""
import time
import timeit
import warnings

import numpy as np
import statsmodels.api as sm

warnings.simplefilter("ignore")
n = 10000


def series(period):
    t = np.arange(n)
    return (10.0 + 0.002 * t + 2.0 * np.sin(2 * np.pi * t / period) +
            np.cos(2.0 * 2 * np.pi * t / period) + 1.5 * np.sin(2 * np.pi * t / 200.0) +
            0.5 * ((t * 7919) % 101) / 101.0)


def time_loglike(label, model, params, repeat=5):
    """Wall-clock and processor time (the best of the repeats; on a busy machine the processor
    time is the one to set beside the benchmark's CPU column)."""
    model.loglike(params)  # warm up
    runs = timeit.repeat(lambda: model.loglike(params), number=1, repeat=repeat)
    cpu = timeit.repeat(lambda: model.loglike(params), number=1, repeat=repeat,
                        timer=time.process_time)
    print(f"{label}: {1000 * min(runs):.2f} ms per likelihood, {1000 * min(cpu):.2f} ms of "
          f"processor time ({model.ssm.k_states} states)")


monthly = sm.tsa.UnobservedComponents(series(12), "lltrend", freq_seasonal=[{"period": 12}],
                                      use_exact_diffuse=True)
time_loglike("level, slope, trigonometric monthly season", monthly, [0.02, 0.001, 1e-6, 1e-4])

weekly = sm.tsa.UnobservedComponents(series(52), "llevel", freq_seasonal=[{"period": 52}],
                                     cycle=True, stochastic_cycle=True, damped_cycle=True,
                                     use_exact_diffuse=True)
time_loglike("level, trigonometric 52-week season, damped cycle", weekly,
             [0.02, 0.001, 1e-5, 0.01, 2 * np.pi / 200, 0.95], repeat=3)
