#!/usr/bin/env python3
"""Writes the long series of the diagnosis timing: a monthly and an hourly series, each a
random-walk level with a fixed seasonal pattern and white noise, seeded so that every run
writes the same file. They measure `tidemark diagnose` against `tidemark fit` of the model it
chooses (bench/README.md, "long series").

  python3 bench/make_long_series.py DIR [--length 100000]
writes DIR/monthly_long.csv (months from January 1600) and DIR/hourly_long.csv (hours from
1 January 2000).
"""
import argparse
import datetime
import math
import os
import random


def values(length, season, seed):
    rng = random.Random(seed)
    level, out = 100.0, []
    for t in range(length):
        level += rng.gauss(0.0, 0.05)
        pattern = 2.0 * math.sin(2.0 * math.pi * (t % season) / season)
        out.append(round(level + pattern + rng.gauss(0.0, 0.5), 4))
    return out


def write(path, dates, series, name):
    with open(path, "w") as f:
        f.write("date,%s\n" % name)
        for d, v in zip(dates, series):
            f.write("%s,%s\n" % (d, v))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--length", type=int, default=100000)
    args = parser.parse_args()
    n = args.length
    months = ["%04d-%02d-01" % (1600 + t // 12, t % 12 + 1) for t in range(n)]
    write(os.path.join(args.dir, "monthly_long.csv"), months, values(n, 12, 20261218), "sales")
    start = datetime.datetime(2000, 1, 1)
    hours = [(start + datetime.timedelta(hours=t)).strftime("%Y-%m-%dT%H:%M") for t in range(n)]
    write(os.path.join(args.dir, "hourly_long.csv"), hours, values(n, 24, 20261219), "load")


if __name__ == "__main__":
    main()
