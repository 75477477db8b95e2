#!/usr/bin/python3
"""Simulates the null distributions of the Dickey-Fuller statistics and writes their tables.

Two tables come out of one seeded run, as C++ source for the diagnosis library:

1. Quantile response surfaces of the normalized bias rho = N (alpha - 1) and the studentized
   tau of the unit-root regressions, by case (zero mean, single mean, trend) and season length
   (1, 2, 4, 6, 12). For each season a random walk y_t = y_{t-S} + e_t (standard normal e, zero
   start) is simulated at regression sizes N; the regressions are those of the tests without
   augmenting lags:
     season 1:  d_t on (1, tau, y_{t-1}), rows t = 1 .. n-1 (tau = 1, 2, ...), N = n - 1;
     season S:  y_t on (1, y_{t-S}), rows t = S .. n-1, N = n - S (alpha is the level
                coefficient, the trend case does not exist).
   Small samples (N from the season's minimum up to its split size) keep the simulated
   quantiles of every N. From the split size on, the quantiles of each probability level p are
   fitted by least squares as q_p(N) = b0 + b1/N + b2/N^2 + b3/N^3 over a grid of sizes up to
   2000 (the normal score of the simulated distribution function at q_p(N) is Phi^-1(p)). The
   library inverts either by interpolation in normal scores.

2. The double-root quantile table: quantiles at the levels 0.89, 0.90, .., 0.99 of the joint
   F statistic of a second unit root (two simple roots for season 1; a simple and a seasonal
   root for seasons 2 .. 12), for cases zero mean, single mean and trend and the series lengths
   50, 100, 200, 300, 400, 500, 800, 1000. The statistic is the Wald F of the r root
   coefficients (season 1: y_{t-1} = 1, y_{t-1} - y_{t-2} = 1; season S: y_{t-1} = 1,
   y_{t-1} - y_{t-S-1} = 0, y_{t-S} - y_{t-S-1} = 1) with the deterministic terms free:
   (d_r' C_rr^-1 d_r / r) / (SSE / h), d the coefficients' deviations from the null values.
   Under the null the deviations are the regression of the innovations on the regressors.

Usage: scripts/df_simulate.py [--reps R] [--double-reps R2] [--jobs J] OUT.cpp
The committed tables were made by:
  /usr/bin/python3 scripts/df_simulate.py --reps 40000 --double-reps 10000 --jobs 3 \
      diagnose/df_tables.cpp
Seeds are fixed per cell (numpy's PCG64 from the cell's key), so a rerun reproduces the tables.
"""

import argparse
import multiprocessing
import sys

import numpy as np
from scipy.stats import norm

SEASONS = (1, 2, 4, 6, 12)
# Smallest regression size each season's tables cover, and the size from which the fitted
# surfaces take over from the per-size quantiles.
MIN_ROWS = {1: 5, 2: 5, 4: 8, 6: 12, 12: 24}
SPLIT_ROWS = {1: 30, 2: 30, 4: 40, 6: 60, 12: 120}
LARGE_GRID = (30, 36, 40, 50, 60, 75, 90, 100, 120, 150, 200, 300, 500, 1000, 2000)


def sizes_of(season):
    small = list(range(MIN_ROWS[season], SPLIT_ROWS[season]))
    large = [n for n in LARGE_GRID if n >= SPLIT_ROWS[season]]
    return small, large
LEVELS = np.array([0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.075, 0.1, 0.15, 0.2, 0.25,
                   0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9, 0.925,
                   0.95, 0.975, 0.99, 0.995, 0.999, 0.9995])
DOUBLE_SIZES = (50, 100, 200, 300, 400, 500, 800, 1000)
DOUBLE_LEVELS = np.round(np.arange(0.89, 0.9951, 0.01), 2)
CHUNK = 2000


def cell_rng(*key):
    return np.random.Generator(np.random.PCG64([20261217, *key]))


def solve_stats(xtx, xty, yty, level_index, rows):
    """Coefficient, standard error of regressor level_index for batched normal equations."""
    coef = np.linalg.solve(xtx, xty[..., None])[..., 0]
    sse = yty - np.einsum("ri,ri->r", coef, xty)
    k = xtx.shape[-1]
    s2 = sse / (rows - k)
    inv = np.linalg.inv(xtx)
    se = np.sqrt(s2 * inv[:, level_index, level_index])
    return coef[:, level_index], se


def simulate_df(season, rows, reps):
    """rho and tau samples of each case at regression size `rows` (arrays per case)."""
    rng = cell_rng(1, season, rows)
    out = {c: ([], []) for c in (0, 1, 2)}
    n = rows + season
    for start in range(0, reps, CHUNK):
        r = min(CHUNK, reps - start)
        e = rng.standard_normal((r, n))
        if season == 1:
            y = np.cumsum(e, axis=1)
            dep = y[:, 1:] - y[:, :-1]
            lag = y[:, :-1]
            trend = np.arange(1, rows + 1, dtype=float)
            cols = [np.ones_like(lag), np.broadcast_to(trend, lag.shape), lag]
            cases = {2: [0, 1, 2], 1: [0, 2], 0: [2]}
            shift = 0.0
        else:
            y = e.copy()
            for t in range(season, n):
                y[:, t] += y[:, t - season]
            dep = y[:, season:]
            lag = y[:, :-season]
            cols = [np.ones_like(lag), lag]
            cases = {1: [0, 1], 0: [1]}
            shift = 1.0  # levels regression: alpha - 1
        for case, use in cases.items():
            x = np.stack([cols[i] for i in use], axis=2)
            xtx = np.einsum("rti,rtj->rij", x, x)
            xty = np.einsum("rti,rt->ri", x, dep)
            yty = np.einsum("rt,rt->r", dep, dep)
            b, se = solve_stats(xtx, xty, yty, len(use) - 1, rows)
            gamma = b - shift
            out[case][0].append(rows * gamma)
            out[case][1].append(gamma / se)
    return {c: (np.concatenate(v[0]), np.concatenate(v[1])) for c, v in out.items() if v[0]}


def df_cell(args):
    season, rows, reps = args
    samples = simulate_df(season, rows, reps)
    return season, rows, {c: (np.quantile(r, LEVELS), np.quantile(t, LEVELS))
                          for c, (r, t) in samples.items()}


def double_root_cell(args):
    season, n, reps = args
    rng = cell_rng(2, season, n)
    stats = {c: [] for c in (0, 1, 2)}
    for start in range(0, reps, CHUNK):
        r = min(CHUNK, reps - start)
        e = rng.standard_normal((r, n))
        if season == 1:
            y = np.cumsum(np.cumsum(e, axis=1), axis=1)
            t0 = 2
            regs = [y[:, t0 - 1:n - 1], y[:, t0 - 1:n - 1] - y[:, t0 - 2:n - 2]]
            time = np.arange(t0, n) - t0 - n // 2 + 1
        else:
            w = e.copy()
            for t in range(season, n):
                w[:, t] += w[:, t - season]
            y = np.cumsum(w, axis=1)
            t0 = season + 1
            s = season
            regs = [y[:, t0 - 1:n - 1], y[:, t0 - 1:n - 1] - y[:, t0 - s - 1:n - s - 1],
                    y[:, t0 - s:n - s] - y[:, t0 - s - 1:n - s - 1]]
            time = np.arange(t0, n) - n // 2 - (season + 1) + 1
        err = e[:, t0:]
        rows = n - t0
        for case in (0, 1, 2):
            cols = []
            if case >= 1:
                cols.append(np.ones_like(err))
            if case == 2:
                cols.append(np.broadcast_to(time.astype(float), err.shape))
            x = np.stack(cols + regs, axis=2)
            k = x.shape[2]
            xtx = np.einsum("rti,rtj->rij", x, x)
            xte = np.einsum("rti,rt->ri", x, err)
            dev = np.linalg.solve(xtx, xte[..., None])[..., 0]
            sse = np.einsum("rt,rt->r", err, err) - np.einsum("ri,ri->r", dev, xte)
            roots = list(range(k - len(regs), k))
            dev_r = dev[:, roots]
            cov_r = np.linalg.inv(xtx)[:, roots][:, :, roots]
            wald = np.einsum("ri,ri->r", dev_r, np.linalg.solve(cov_r, dev_r[..., None])[..., 0])
            stats[case].append((wald / len(roots)) / (sse / (rows - k)))
    return season, n, {c: np.quantile(np.concatenate(v), DOUBLE_LEVELS) for c, v in stats.items()}


def fit_surface(sizes, quantiles):
    """Least-squares coefficients of q = b0 + b1/N + b2/N^2 + b3/N^3, one row per level."""
    inv = 1.0 / np.asarray(sizes, dtype=float)
    design = np.stack([np.ones_like(inv), inv, inv ** 2, inv ** 3], axis=1)
    coef, *_ = np.linalg.lstsq(design, np.asarray(quantiles), rcond=None)
    resid = np.asarray(quantiles) - design @ coef
    return coef.T, np.abs(resid).max()


def fmt(values):
    return ", ".join(f"{v:.10g}" for v in values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--reps", type=int, default=40000)
    parser.add_argument("--double-reps", type=int, default=10000)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("out")
    args = parser.parse_args()

    df_jobs = [(s, rows, args.reps) for s in SEASONS for rows in sum(sizes_of(s), [])]
    dr_jobs = [(s, n, args.double_reps) for s in range(1, 13) for n in DOUBLE_SIZES]
    with multiprocessing.Pool(min(args.jobs, 3)) as pool:
        df_results = pool.map(df_cell, df_jobs, chunksize=1)
        dr_results = pool.map(double_root_cell, dr_jobs, chunksize=1)

    lines = [
        "// Generated by scripts/df_simulate.py: do not edit. Command:",
        f"//   /usr/bin/python3 scripts/df_simulate.py --reps {args.reps} "
        f"--double-reps {args.double_reps} --jobs {args.jobs} diagnose/df_tables.cpp",
        "// Quantile response surfaces of the Dickey-Fuller rho and tau statistics and the",
        "// double-root quantile table, from seeded simulation under the null.",
        '#include "diagnose/df_tables.h"',
        "",
        "namespace dgs_tables {",
        "",
        f"const double kDfLevels[kDfLevelCount] = {{{fmt(LEVELS)}}};",
        "",
    ]
    worst = 0.0
    surfaces = []
    for family, slot in (("Rho", 0), ("Tau", 1)):
        for s in SEASONS:
            small, large = sizes_of(s)
            for case in ((0, 1, 2) if s == 1 else (0, 1)):
                cells = {rows: res[case][slot] for (ss, rows, res) in df_results if ss == s}
                coef, resid = fit_surface(large, [cells[n] for n in large])
                worst = max(worst, resid)
                name = f"k{family}S{s}C{case}"
                surfaces.append((family, s, case, name, small[0], len(small)))
                rows_text = ",\n    ".join("{" + fmt(cells[n]) + "}" for n in small)
                lines.append(f"static const double {name}Small[{len(small)}][kDfLevelCount] = "
                             f"{{\n    {rows_text}}};")
                rows_text = ",\n    ".join("{" + fmt(row) + "}" for row in coef)
                lines.append(f"static const double {name}Large[kDfLevelCount][4] = {{\n    "
                             f"{rows_text}}};")
    lines.append("")
    lines.append("const DfSurface kDfSurfaces[] = {")
    for family, s, case, name, first, count in surfaces:
        lines.append(f"    {{{1 if family == 'Tau' else 0}, {s}, {case}, {first}, {count}, "
                     f"{name}Small, {name}Large}},")
    lines.append("};")
    lines.append("const int kDfSurfaceCount = sizeof(kDfSurfaces) / sizeof(kDfSurfaces[0]);")
    lines.append("")
    lines.append("// [season 1..12][case][size]: the size, then the quantiles at 0.89 .. 0.99.")
    lines.append("const double kDoubleRootQuantiles[12][3][8][12] = {")
    by_key = {(s, n): res for (s, n, res) in dr_results}
    for s in range(1, 13):
        lines.append("  {")
        for case in (0, 1, 2):
            rows_text = ",\n     ".join(
                "{" + fmt([n, *by_key[(s, n)][case]]) + "}" for n in DOUBLE_SIZES)
            lines.append(f"    {{{rows_text}}},")
        lines.append("  },")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace dgs_tables")
    with open(args.out, "w") as handle:
        handle.write("\n".join(lines) + "\n")
    print(f"wrote {args.out}; largest residual of the fitted surfaces {worst:.4f}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
