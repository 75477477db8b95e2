#!/usr/bin/python3
"""Reference quantiles of the seasonal Dickey-Fuller statistics, by a seeded simulation written
apart from the library's table generator (closed-form sums instead of batched normal equations,
its own seed).

Under the null y_t = y_{t-S} + e_t (standard normal e; the first S values are the first S
innovations). The regression has N rows t = S .. S+N-1 of y_t on y_{t-S} (zero mean) or on
(1, y_{t-S}) (single mean); rho = N (alpha - 1) and tau = (alpha - 1) / se(alpha) with
se^2 = SSE / (N - k) / sum of the squared centred (or raw) lagged levels.

Usage: /usr/bin/python3 tests/diagnose/seasonal_df_reference.py [REPS]
Prints, for each (S, N), the quantiles of rho and tau at the levels of LEVELS for both cases.
The simulation error of a quantile at level q, as a probability, is sqrt(q (1 - q) / REPS).
"""

import sys

import numpy as np

LEVELS = (0.01, 0.025, 0.05, 0.10, 0.50, 0.90, 0.95)
CELLS = ((4, 40), (4, 100), (4, 200), (12, 120), (12, 240))
CHUNK = 5000


def simulate(season, rows, reps, rng):
    out = {0: ([], []), 1: ([], [])}
    n = rows + season
    for start in range(0, reps, CHUNK):
        r = min(CHUNK, reps - start)
        e = rng.standard_normal((r, n))
        # y_t = y_{t-S} + e_t: cumulative sums within each residue class modulo S.
        y = e.reshape(r, -1, season) if n % season == 0 else None
        if y is not None:
            y = np.cumsum(y, axis=1).reshape(r, n)
        else:
            y = e.copy()
            for t in range(season, n):
                y[:, t] += y[:, t - season]
        lead = y[:, season:]
        lag = y[:, :-season]
        for case in (0, 1):
            if case == 1:
                lead_c = lead - lead.mean(axis=1, keepdims=True)
                lag_c = lag - lag.mean(axis=1, keepdims=True)
            else:
                lead_c, lag_c = lead, lag
            sxx = np.einsum("rt,rt->r", lag_c, lag_c)
            sxy = np.einsum("rt,rt->r", lag_c, lead_c)
            alpha = sxy / sxx
            resid = lead_c - alpha[:, None] * lag_c
            sse = np.einsum("rt,rt->r", resid, resid)
            k = 1 + case
            se = np.sqrt(sse / (rows - k) / sxx)
            out[case][0].append(rows * (alpha - 1.0))
            out[case][1].append((alpha - 1.0) / se)
    return {c: (np.concatenate(a), np.concatenate(b)) for c, (a, b) in out.items()}


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
    for season, rows in CELLS:
        rng = np.random.Generator(np.random.PCG64([19840101, season, rows]))
        samples = simulate(season, rows, reps, rng)
        for case in (0, 1):
            rho, tau = samples[case]
            print(f"S={season} N={rows} case={case} rho:",
                  ", ".join(f"{v:.3f}" for v in np.quantile(rho, LEVELS)))
            print(f"S={season} N={rows} case={case} tau:",
                  ", ".join(f"{v:.3f}" for v in np.quantile(tau, LEVELS)))


if __name__ == "__main__":
    main()
