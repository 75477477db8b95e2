#!/usr/bin/env python3
"""Which holdout rule should the automatic forecast use to choose among the diagnosed families?

Without --select, `tidemark forecast` diagnoses the series (one candidate model per family:
smoothing, ARIMA, components), then the model manager fits every candidate to the values before
a holdout, forecasts the holdout and keeps the candidate with the smallest holdout RMSE. This
script measures, on short public series (bench/data/holdout_rule_series.csv, written by
bench/holdout_rule_series.R), the accuracy of the model each rule chooses.

For every series of n values and every forecast origin (the last three: the test stretch is the
last h values, then the h values one and two periods earlier), the values before the origin are
the training data. The diagnosis runs once on them (`tidemark diagnose --specs`); then for every
rule a selection list over the diagnosed candidates is written and `tidemark forecast --select
LIST --lead h` chooses, fits on all the training data and forecasts the h test values, which the
selection never saw. Scores: MASE (mean absolute error over the in-sample mean absolute change
over one season, one period for annual data) and whether the 95% limits cover the actual value.

  python3 bench/holdout_rule_measure.py [--data bench/data/holdout_rule_series.csv]
        [--tidemark build/bin/tidemark] [--jobs 4] [--origins 3] [--detail FILE.csv]
        [--scale 1000] [--rules "season or 6 (before);none, AIC"]
"""
import argparse
import concurrent.futures
import csv
import math
import os
import subprocess
import tempfile
from collections import OrderedDict

SEASON = {"freeny_y": 4}


def current_rule(m, s):
    return s if s > 1 else 6


def share_rule(divisor):
    # The season (six periods without one), but at most 1/divisor of the training values.
    return lambda m, s: min(current_rule(m, s), m // divisor)


def keep_rule(least):
    # The season (six periods without one), but the fit keeps at least `least` values.
    return lambda m, s: max(0, min(current_rule(m, s), m - least))


# name: (holdout as a function of the training length m and season s, selection statistic)
RULES = OrderedDict([
    ("season or 6 (before)", (current_rule, "RMSE")),
    ("at most m/3", (share_rule(3), "RMSE")),
    ("at most m/4", (share_rule(4), "RMSE")),
    ("at most m/5", (share_rule(5), "RMSE")),
    ("fit keeps 10", (keep_rule(10), "RMSE")),
    ("fit keeps 12", (keep_rule(12), "RMSE")),
    ("fit keeps 14", (keep_rule(14), "RMSE")),
    ("fit keeps 16", (keep_rule(16), "RMSE")),
    ("none, AIC", (lambda m, s: 0, "AIC")),
    ("none, AICC", (lambda m, s: 0, "AICC")),
    ("none, SBC", (lambda m, s: 0, "SBC")),
])

FAMILY_ORDER = ["idm", "esm", "arima", "arimax", "ucm"]


def test_length(n):
    return max(2, min(6, n // 5))


def run_case(tidemark, name, values, origin, h, season):
    train, test = values[:origin], values[origin:origin + h]
    m = len(train)
    scale_lag = season if season > 1 and m > season else 1
    scale = sum(abs(float(train[i][1]) - float(train[i - scale_lag][1]))
                for i in range(scale_lag, m)) / (m - scale_lag)
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "train.csv")
        with open(data, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["date", "y"])
            w.writerows(train)
        specs = os.path.join(folder, "specs")
        subprocess.run([tidemark, "diagnose", data, "--specs", specs, "--threads", "1",
                        "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stems = [f[:-4] for f in os.listdir(specs)] if os.path.isdir(specs) else []
        stems.sort(key=lambda stem: FAMILY_ORDER.index(stem.split("_", 1)[1])
                   if stem.split("_", 1)[1] in FAMILY_ORDER else 99)
        for rule, (holdout, criterion) in RULES.items():
            hold = holdout(m, season)
            listing = os.path.join(specs, "list.xml")
            with open(listing, "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ModelSelection>\n')
                for stem in stems:
                    f.write(f'  <ModelSpec file="{stem}"/>\n')
                f.write(f'  <Holdout absolute="{hold}"/>\n  <Criterion name="{criterion}"/>\n'
                        '</ModelSelection>\n')
            out = os.path.join(folder, "forecast.csv")
            done = subprocess.run([tidemark, "forecast", data, "--select", listing, "--lead",
                                   str(h), "--threads", "1", "--quiet", "--out", out],
                                  capture_output=True, text=True)
            chosen = ""
            for line in done.stdout.splitlines():
                parts = line.split()
                if len(parts) >= 2 and parts[0] == "y" and parts[1].startswith("y_"):
                    chosen = parts[1][2:]
            if done.returncode != 0 or not os.path.exists(out):
                results[rule] = None
                continue
            with open(out) as f:
                rows = list(csv.DictReader(f))[m:m + h]
            os.remove(out)
            errors, covered = [], []
            for row, (_, actual) in zip(rows, test):
                a = float(actual)
                p = float(row["PREDICT"]) if row["PREDICT"] != "." else math.nan
                lo = float(row["LOWER"]) if row["LOWER"] != "." else math.nan
                hi = float(row["UPPER"]) if row["UPPER"] != "." else math.nan
                errors.append(abs(a - p))
                covered.append(1.0 if lo <= a <= hi else 0.0)
            results[rule] = (sum(errors) / len(errors) / scale, sum(covered) / len(covered),
                             chosen, hold)
    return name, origin, results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="bench/data/holdout_rule_series.csv")
    parser.add_argument("--tidemark", default="build/bin/tidemark")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--origins", type=int, default=3)
    parser.add_argument("--detail", default="")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="multiply every value by this (a sound rule chooses the same)")
    parser.add_argument("--rules", default="", help="rule names separated by semicolons (default all)")
    args = parser.parse_args()
    series = OrderedDict()
    with open(args.data) as f:
        for name, date, value in list(csv.reader(f))[1:]:
            series.setdefault(name, []).append((date, repr(float(value) * args.scale)))
    if args.rules:
        for rule in list(RULES):
            if rule not in args.rules.split(";"):
                del RULES[rule]
    cases = []
    for name, values in series.items():
        h = test_length(len(values))
        for k in range(args.origins):
            cases.append((name, values, len(values) - h - k, h, SEASON.get(name, 1)))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = list(pool.map(lambda c: run_case(args.tidemark, *c), cases))

    per_series = OrderedDict()
    for name, origin, results in done:
        per_series.setdefault(name, []).append(results)
    detail = []
    mean_mase = {rule: [] for rule in RULES}
    cover = {rule: [] for rule in RULES}
    failures = {rule: 0 for rule in RULES}
    for name, origins in per_series.items():
        for rule in RULES:
            scored = [r[rule] for r in origins if r[rule] is not None]
            failures[rule] += len(origins) - len(scored)
            if scored:
                mean_mase[rule].append(sum(s[0] for s in scored) / len(scored))
                cover[rule].append(sum(s[1] for s in scored) / len(scored))
            else:
                mean_mase[rule].append(math.nan)
                cover[rule].append(math.nan)
        for k, r in enumerate(origins):
            detail.append([name, k] + [f"{r[rule][0]:.4f}/{r[rule][2]}/{r[rule][3]}"
                                       if r[rule] else "failed" for rule in RULES])
    if args.detail:
        with open(args.detail, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["series", "origin"] + list(RULES))
            w.writerows(detail)

    base = list(RULES)[0]
    print(f"{len(per_series)} series, {len(done)} forecasts (origins per series: "
          f"{args.origins}); per series the MASE is the mean over its origins")
    print(f"{'rule':22} {'mean MASE':>9} {'median':>7} {'geo/before':>10} {'wins':>5} "
          f"{'losses':>6} {'cover95':>7} {'failed':>6}")
    for rule in RULES:
        pairs = [(a, b) for a, b in zip(mean_mase[rule], mean_mase[base])
                 if not math.isnan(a) and not math.isnan(b) and a > 0 and b > 0]
        geo = math.exp(sum(math.log(a / b) for a, b in pairs) / len(pairs))
        wins = sum(1 for a, b in pairs if a < b - 1e-9)
        losses = sum(1 for a, b in pairs if a > b + 1e-9)
        vals = sorted(v for v in mean_mase[rule] if not math.isnan(v))
        med = vals[len(vals) // 2] if len(vals) % 2 else (vals[len(vals) // 2 - 1] +
                                                            vals[len(vals) // 2]) / 2
        cov = [c for c in cover[rule] if not math.isnan(c)]
        print(f"{rule:22} {sum(vals) / len(vals):9.3f} {med:7.3f} {geo:10.3f} {wins:5d} "
              f"{losses:6d} {sum(cov) / len(cov):7.3f} {failures[rule]:6d}")


if __name__ == "__main__":
    main()
