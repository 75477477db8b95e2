#!/usr/bin/env python3
"""Our side of the holdout comparison with R (bench/auto_forecast_r.R).

For every series of a long CSV (series,date,value) the last HOLD values are cut off, the rest is
forecast HOLD periods ahead by the fully automatic `tidemark forecast DATA --out FILE` (the
diagnosis chooses the candidates, the manager selects and fits), and the forecasts with their 95%
limits are written as a long CSV (series,step,actual,forecast,lower,upper) that the R script
scores beside its own. One process per series on one thread: the series per second it prints
include starting the command.

  python3 bench/auto_forecast_ours.py SERIES.csv OUT.csv [--tidemark build/bin/tidemark]
                                      [--count 50] [--hold 12]
"""
import argparse
import csv
import os
import subprocess
import tempfile
import time
from collections import OrderedDict


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("series")
    parser.add_argument("out")
    parser.add_argument("--tidemark", default="build/bin/tidemark")
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--hold", type=int, default=12)
    args = parser.parse_args()
    series = OrderedDict()
    with open(args.series) as f:
        for name, date, value in list(csv.reader(f))[1:]:
            series.setdefault(name, []).append((date, value))
    names = list(series)[: args.count]
    rows, failed = [], []
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            values = series[name]
            fit, held = values[: -args.hold], values[-args.hold:]
            data = os.path.join(folder, "series.csv")
            out = os.path.join(folder, "forecast.csv")
            with open(data, "w", newline="") as f:
                w = csv.writer(f)
                w.writerow(["date", "value"])
                w.writerows(fit)
            done = subprocess.run([args.tidemark, "forecast", data, "--lead", str(args.hold),
                                   "--threads", "1", "--out", out],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode != 0 or not os.path.exists(out):
                failed.append(name)
                continue
            with open(out) as f:
                table = list(csv.DictReader(f))
            os.remove(out)
            ahead = table[len(fit):len(fit) + args.hold]
            for step, (row, (_, actual)) in enumerate(zip(ahead, held), 1):
                rows.append([name, step, actual, row["PREDICT"], row["LOWER"], row["UPPER"]])
    elapsed = time.perf_counter() - start
    with open(args.out, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["series", "step", "actual", "forecast", "lower", "upper"])
        w.writerows(rows)
    print(f"{len(names)} series, {len(failed)} failed {failed}; "
          f"{len(names) / elapsed:.2f} series per second (one process per series, one thread)")


if __name__ == "__main__":
    main()
