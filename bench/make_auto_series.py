#!/usr/bin/env python3
"""Writes the monthly series of the automatic-forecast benchmark and its R side-by-side.

The four classic monthly series of examples/data (airline passengers, UK driver deaths, US
accidental deaths, Mauna Loa CO2) come first as they stand; the rest are seeded variants of
them: each a window of its source (CO2 is long enough for several), scaled, and multiplied by
exp of a stationary AR(1) disturbance, so that every variant keeps its source's trend and season
but has its own noise. Output: one long CSV (series,date,value), and with --files one CSV per
series (date,value) in a folder, as `tidemark forecast` reads them. With --classic, the
collection of classic regular series for the holdout comparison with R (the monthly four, the
annual Nile flow and lynx trappings, the quarterly UK gas consumption) goes to a second long CSV.

  python3 bench/make_auto_series.py OUT.csv [--count 1000] [--files DIR] [--classic FILE]
"""
import argparse
import csv
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "examples", "data")
CLASSIC = [("airline", "airline.csv"), ("ukdriverdeaths", "ukdriverdeaths.csv"),
           ("usaccdeaths", "usaccdeaths.csv"), ("co2", "co2.csv")]
OTHER_CLASSIC = [("nile", "nile.csv"), ("lynx", "lynx.csv"), ("ukgas", "ukgas.csv")]


def read(file):
    with open(os.path.join(DATA, file)) as f:
        # Rows without a value (the driver deaths' future rows of the law input) are dropped.
        rows = [r for r in list(csv.reader(f))[1:] if r[1] != ""]
    return [r[0] for r in rows], [float(r[1]) for r in rows]


def variant(dates, values, rng):
    n = len(values)
    length = min(n, rng.choice([72, 96, 120, 144]))
    start = rng.randrange(0, n - length + 1)
    # Windows start in January so that the dates of the files stay simple.
    start -= start % 12
    dates, values = dates[start:start + length], values[start:start + length]
    scale = math.exp(rng.uniform(-1.0, 1.0))
    phi, sd = rng.uniform(0.0, 0.7), rng.uniform(0.01, 0.06)
    e, out = 0.0, []
    for v in values:
        e = phi * e + rng.gauss(0.0, sd)
        out.append(round(v * scale * math.exp(e), 4))
    return dates, out


def write_long(file, series):
    with open(file, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["series", "date", "value"])
        for name, d, v in series:
            w.writerows([name, a, b] for a, b in zip(d, v))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--files")
    parser.add_argument("--classic")
    args = parser.parse_args()
    rng = random.Random(20261217)
    sources = [(name, *read(file)) for name, file in CLASSIC]
    series = [(name, d, v) for name, d, v in sources]
    k = 0
    while len(series) < args.count:
        name, d, v = sources[k % len(sources)]
        series.append((f"{name}_v{k // len(sources) + 1:03d}", *variant(d, v, rng)))
        k += 1
    write_long(args.out, series)
    if args.classic:
        write_long(args.classic, [(n, *read(f)) for n, f in CLASSIC + OTHER_CLASSIC])
    if args.files:
        os.makedirs(args.files, exist_ok=True)
        for i, (name, d, v) in enumerate(series):
            with open(os.path.join(args.files, f"s{i:04d}_{name}.csv"), "w", newline="") as f:
                w = csv.writer(f)
                w.writerow(["date", "value"])
                w.writerows(zip(d, v))


if __name__ == "__main__":
    main()
