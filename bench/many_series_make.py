#!/usr/bin/env python3
"""Writes the data sets of the many-series benchmark: COUNT monthly series of LENGTH values.

Each series is airline-like: a level that grows by a trend of its own, a multiplicative season
(a random mix of the first two harmonics of the year) and log-normal noise with AR(1)
persistence, all drawn from a generator with a fixed seed, so the same arguments always give the
same files. Written twice: wide (a date column and one column per series, s0001, s0002, ...)
and long (id, date, value: the rows of each series together, as `tidemark forecast --by id`
reads them).

  python3 bench/many_series_make.py WIDE.csv LONG.csv [--count 1000] [--length 120] [--seed 71]
"""
import argparse
import csv
import math
import random


def series(rng, length):
    level = math.exp(rng.uniform(3.0, 7.0))
    growth = rng.uniform(-0.002, 0.012)
    a1, b1 = rng.uniform(-0.25, 0.25), rng.uniform(-0.25, 0.25)
    a2, b2 = rng.uniform(-0.1, 0.1), rng.uniform(-0.1, 0.1)
    phi, sd = rng.uniform(0.0, 0.6), rng.uniform(0.01, 0.06)
    e, out = 0.0, []
    for t in range(length):
        w = 2.0 * math.pi * (t % 12) / 12.0
        season = a1 * math.cos(w) + b1 * math.sin(w) + a2 * math.cos(2 * w) + b2 * math.sin(2 * w)
        e = phi * e + rng.gauss(0.0, sd)
        out.append(round(level * math.exp(growth * t + season + e), 3))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wide")
    parser.add_argument("long")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--length", type=int, default=120)
    parser.add_argument("--seed", type=int, default=71)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    dates = [f"{2000 + m // 12}-{m % 12 + 1:02d}-01" for m in range(args.length)]
    names = [f"s{i + 1:04d}" for i in range(args.count)]
    values = [series(rng, args.length) for _ in names]
    with open(args.wide, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["date"] + names)
        for t, d in enumerate(dates):
            w.writerow([d] + [v[t] for v in values])
    with open(args.long, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["id", "date", "value"])
        for name, v in zip(names, values):
            w.writerows([name, d, x] for d, x in zip(dates, v))


if __name__ == "__main__":
    main()
