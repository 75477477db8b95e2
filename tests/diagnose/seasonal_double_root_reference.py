#!/usr/bin/python3
"""Reference quantiles of the seasonal double-root statistic for df_distribution_test.cpp, by a
seeded simulation written apart from the library's table generator (its own seed, the series
built by the difference equation, the regressions by least squares on the design).

Under the null y_t = y_{t-1} + y_{t-S} - y_{t-S-1} + e_t for t = 0 .. n - 1 (standard normal e,
zero values before the sample): rows t = S + 1 .. n - 1 of y_t on [1, [t]], y_{t-1}, y_{t-1} - y_{t-S-1},
y_{t-S} - y_{t-S-1}; the statistic is the Wald F of the three root coefficients at (1, 0, 1)
with the deterministic terms free: (d' C^-1 d / 3) / (SSE / (rows - k)).

It also prints, for the published row (season 12, trend, 50), the statistic whose quadratic form
takes in the deterministic coefficients too (at 0), divided by the three roots, which comes
closest to that row among the forms tried.
Usage: /usr/bin/python3 tests/diagnose/seasonal_double_root_reference.py [REPS]
"""
import sys

import numpy as np

LEVELS = np.round(np.arange(0.89, 0.9951, 0.01), 2)
CELLS = ((12, 50), (4, 200))


def simulate(season, n, reps, rng, with_deterministic=False):
    stats = {0: [], 1: [], 2: []}
    null = np.array([1.0, 0.0, 1.0])
    for _ in range(reps):
        e = rng.standard_normal(n)
        y = np.zeros(n + season + 1)  # season + 1 zeros before the sample
        for t in range(season + 1, n + season + 1):
            y[t] = y[t - 1] + y[t - season] - y[t - season - 1] + e[t - season - 1]
        y = y[season + 1:]
        ts = np.arange(season + 1, n)
        roots = np.column_stack([y[ts - 1], y[ts - 1] - y[ts - season - 1],
                                 y[ts - season] - y[ts - season - 1]])
        for case in (0, 1, 2):
            det = [np.ones(len(ts)), ts.astype(float)][:case]
            x = np.column_stack(det + [roots]) if det else roots
            b, *_ = np.linalg.lstsq(x, y[ts], rcond=None)
            sse = np.sum((y[ts] - x @ b) ** 2)
            inv = np.linalg.inv(x.T @ x)
            idx = list(range(x.shape[1])) if with_deterministic else list(range(case, case + 3))
            d = b[idx] - np.concatenate([np.zeros(case), null])[idx]
            wald = d @ np.linalg.solve(inv[np.ix_(idx, idx)], d)
            stats[case].append(wald / 3 / (sse / (len(ts) - x.shape[1])))
    return {c: np.quantile(v, LEVELS) for c, v in stats.items()}


if __name__ == "__main__":
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    rng = np.random.default_rng(424242)
    for season, n in CELLS:
        for case, q in simulate(season, n, reps, rng).items():
            print(f"season {season} size {n} case {case}: {{" + ", ".join(f"{v:.2f}" for v in q) + "}")
    q = simulate(12, 50, reps, rng, with_deterministic=True)[2]
    print("season 12 size 50 trend, deterministic terms in the form:", ", ".join(f"{v:.2f}" for v in q))
