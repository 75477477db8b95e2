#!/usr/bin/env python3
"""The collection benchmark: `tidemark forecast` beside R's auto.arima and ets, series by series.

DIR is written by bench/collection_export.R. Each series is forecast by the fully automatic
`tidemark forecast DIR/NAME.csv --lead H --out FILE` (one process per series, timed from
outside: the seconds include starting the command) and by bench/collection_r.R (timed inside R);
both run pinned to one core. On the holdout the script scores each forecast, ours, R's two and
the average of R's two, by the MASE (scaled by the in-sample MAE of the seasonal naive forecast,
lag = frequency, 1 for annual series, as forecast::accuracy does), the sMAPE and the coverage of
the 95% intervals, checks its MASE of R's forecasts against forecast::accuracy's, writes one row
per series to OUT.csv (with the model each side chose) and prints the tables for
bench/README.md and a summary of ours against the average for each group and for all.
bench/accuracy_collection.sh runs the export and this script in one command.

  python3 bench/collection_bench.py DIR OUT.csv [--tidemark build/bin/tidemark] [--core 5]
                                    [--threads N] [--repeat N] [--r-dir RDIR [--skip-r]]
                                    [--interleave] [--group short|classic]
                                    [--baseline bench/accuracy_baseline.csv]

With --interleave, R's fits of each series follow ours of it (one R session serves the series
as they come) instead of all of R's after all of ours: on a machine whose speed drifts over
minutes both sides of a series then run at the same speed.
"""
import argparse
import csv
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

R_METHODS = ("auto.arima", "ets")
# Every forecast scored: ours, R's two, and the average of R's two ("average").
SCORED = ("ours",) + R_METHODS + ("average",)


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    """A CSV cell as a float; empty cells and '.' are missing (None)."""
    return None if text in ("", ".", "NA") else float(text)


def mase(training, frequency, actual, forecast):
    """Mean absolute holdout error over the in-sample MAE of the lag-m naive forecast."""
    lag = max(1, round(frequency))
    steps = [abs(training[t] - training[t - lag]) for t in range(lag, len(training))
             if training[t] is not None and training[t - lag] is not None]
    scale = sum(steps) / len(steps)
    errors = [abs(a - f) for a, f in zip(actual, forecast) if a is not None]
    return sum(errors) / len(errors) / scale


def covered(actual, lower, upper):
    """(held-out values inside their 95% interval, held-out values present)."""
    pairs = [(a, lo, hi) for a, lo, hi in zip(actual, lower, upper) if a is not None]
    return sum(lo <= a <= hi for a, lo, hi in pairs), len(pairs)


def smape(actual, forecast):
    """Symmetric MAPE in percent, 200 / n * sum |a - f| / (|a| + |f|) (the M3 competition's
    form), over the held-out values present."""
    terms = [abs(a - f) / (abs(a) + abs(f)) for a, f in zip(actual, forecast)
             if a is not None and abs(a) + abs(f) > 0]
    return 200 * sum(terms) / len(terms)


def average_paths(paths):
    """The equally weighted combination of forecasts: the mean of the point forecasts, and as
    its 95% interval the mean of the bounds (the combination's own interval would need the
    methods' joint error distribution, which neither reports)."""
    return [[sum(values) / len(values) for values in zip(*column)] for column in zip(*paths)]


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def run_ours(args, data, dates, folder):
    """Seconds, forecasts (mean, lower, upper) at the holdout's dates and the chosen model of
    one series. A series that ends in missing values is forecast from its last value present, so
    the lead reaches over the gap to the end of the holdout."""
    values = [number(r["value"]) for r in read_rows(data)]
    gap = len(values) - max(t + 1 for t, v in enumerate(values) if v is not None)
    lead = len(dates) + gap
    out = os.path.join(folder, "forecast.csv")
    outest = os.path.join(folder, "estimates.csv")
    command = ["taskset", "-c", str(args.core), args.tidemark, "forecast", data,
               "--lead", str(lead), "--out", out, "--outest", outest]
    if args.threads:
        command += ["--threads", str(args.threads)]
    seconds = float("inf")
    for _ in range(args.repeat):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True)
        seconds = min(seconds, time.perf_counter() - start)
    if done.returncode != 0:
        return seconds, None, done.stderr.strip().splitlines()[-1:]
    ahead = read_rows(out)[-len(dates):]
    if [row["DATE"] for row in ahead] != dates:
        sys.exit(f"{data}: the forecasts' dates are not the holdout's: {ahead[0]['DATE']} ...")
    estimates = read_rows(outest)
    # The family (the name's suffix, e.g. value_ucm) and the label, spaces collapsed.
    model = "?"
    if estimates:
        family = estimates[0]["_MODEL_"].rsplit("_", 1)[-1]
        model = f"{family}: {' '.join(estimates[0]['Label'].split())}"
    paths = [[number(row[c]) for row in ahead] for c in ("PREDICT", "LOWER", "UPPER")]
    return seconds, paths, model


R_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "collection_r.R")
R_ENV = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")


def run_r(args, rdir):
    subprocess.run(["taskset", "-c", str(args.core), "Rscript", R_SCRIPT, args.dir, rdir,
                    str(args.repeat)], check=True, stdout=sys.stderr, env=R_ENV)


class RServer:
    """One R session that fits the series it is sent, one at a time (collection_r.R serve)."""

    def __init__(self, args, rdir):
        self.process = subprocess.Popen(
            ["taskset", "-c", str(args.core), "Rscript", R_SCRIPT, args.dir, rdir,
             str(args.repeat), "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True, env=R_ENV)
        if self.process.stdout.readline().strip() != "ready":
            sys.exit("R's session did not start")

    def fit(self, name):
        self.process.stdin.write(name + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().split()
        if answer != ["done", name]:
            sys.exit(f"R's session did not fit {name}: {answer}")

    def finish(self):
        self.process.stdin.close()
        if self.process.wait() != 0:
            sys.exit("R's session failed")


def read_r(rdir):
    fits = {(r["series"], r["method"]): r for r in read_rows(os.path.join(rdir, "r_fits.csv"))}
    paths = {}
    for r in read_rows(os.path.join(rdir, "r_forecasts.csv")):
        p = paths.setdefault((r["series"], r["method"]), ([], [], []))
        for i, c in enumerate(("forecast", "lower", "upper")):
            p[i].append(float(r[c]))
    return fits, paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("out")
    parser.add_argument("--tidemark", default="build/bin/tidemark")
    parser.add_argument("--core", type=int, default=5)
    parser.add_argument("--threads", type=int, help="pass --threads N to tidemark")
    parser.add_argument("--repeat", type=int, default=1,
                        help="time each run this many times and keep the least (both sides)")
    parser.add_argument("--baseline", help="an earlier results CSV: print the series whose "
                        "chosen model changed and ours' scores then and now")
    parser.add_argument("--r-dir", help="where R writes its results (default: a temporary folder)")
    parser.add_argument("--skip-r", action="store_true",
                        help="reuse the results of an earlier run in --r-dir instead of running R")
    parser.add_argument("--interleave", action="store_true",
                        help="fit each series by R right after ours, in one R session")
    parser.add_argument("--group", choices=("classic", "short"),
                        help="run only the series of this group of the collection (R's "
                        "side fits them all unless --interleave)")
    args = parser.parse_args()
    if args.skip_r and not args.r_dir:
        parser.error("--skip-r needs --r-dir")
    if args.skip_r and args.interleave:
        parser.error("--interleave runs R: it does not go with --skip-r")

    collection = read_rows(os.path.join(args.dir, "collection.csv"))
    for entry in collection:
        entry.setdefault("group", "classic")  # a folder exported before the short series
    if args.group:
        collection = [e for e in collection if e["group"] == args.group]
    load = [os.getloadavg()[0]]
    ours = {}
    with tempfile.TemporaryDirectory() as folder:
        rdir = args.r_dir or os.path.join(folder, "r")
        server = RServer(args, rdir) if args.interleave else None
        for entry in collection:
            name = entry["series"]
            dates = [r["date"] for r in read_rows(os.path.join(args.dir, name + ".holdout.csv"))]
            ours[name] = run_ours(args, os.path.join(args.dir, name + ".csv"), dates, folder)
            print(f"{name:15} ours {ours[name][0]:7.3f} s", file=sys.stderr)
            if server:
                server.fit(name)
        load.append(os.getloadavg()[0])
        if server:
            server.finish()
        elif not args.skip_r:
            run_r(args, rdir)
        load.append(os.getloadavg()[0])
        r_fits, r_paths = read_r(rdir)

    rows, worst_check = [], 0.0
    hits = {label: [0, 0] for label in SCORED}
    for entry in collection:
        name, frequency = entry["series"], float(entry["frequency"])
        training = [number(r["value"]) for r in read_rows(os.path.join(args.dir, name + ".csv"))]
        actual = [number(r["value"])
                  for r in read_rows(os.path.join(args.dir, name + ".holdout.csv"))]
        seconds, paths, model = ours[name]
        row = {"series": name, "group": entry["group"], "frequency": entry["frequency"],
               "length": entry["length"], "lead": entry["lead"], "ours_seconds": f"{seconds:.3f}"}
        r_total = 0.0
        for method in R_METHODS:
            fit = r_fits[(name, method)]
            r_total += float(fit["seconds"])
            row[f"{method}_seconds"] = fit["seconds"]
        row["r_seconds"] = f"{r_total:.3f}"
        row["r_over_ours"] = f"{r_total / seconds:.2f}"
        row["ours_model"] = model if paths else "failed: " + " ".join(model)
        for method in R_METHODS:
            row[f"{method}_model"] = r_fits[(name, method)]["model"]
        scored = [("ours", paths)] + [(m, r_paths[(name, m)]) for m in R_METHODS]
        scored.append(("average", average_paths([r_paths[(name, m)] for m in R_METHODS])))
        for label, p in scored:
            if p is None:
                row[f"{label}_mase"] = row[f"{label}_smape"] = row[f"{label}_coverage"] = ""
                continue
            value = mase(training, frequency, actual, p[0])
            inside, present = covered(actual, p[1], p[2])
            hits[label][0] += inside
            hits[label][1] += present
            row[f"{label}_mase"] = f"{value:.4f}"
            row[f"{label}_smape"] = f"{smape(actual, p[0]):.3f}"
            row[f"{label}_coverage"] = f"{inside / present:.3f}"
            row["held_out"] = str(present)
            if label in R_METHODS:
                reference = float(r_fits[(name, label)]["mase"])
                worst_check = max(worst_check, abs(value - reference) / reference)
        rows.append(row)

    if worst_check > 1e-9:
        sys.exit(f"the MASE here differs from forecast::accuracy's by {worst_check:.3g} (relative)")
    with open(args.out, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)
    print_table(rows, hits, load)
    print_accuracy(rows)
    if args.baseline:
        compare(rows, read_rows(args.baseline))


def print_table(rows, hits, load):
    print("| series | m | n | H | ours s | auto.arima s | ets s | R / ours | ours' model "
          "| MASE ours | auto.arima | ets | coverage ours | auto.arima | ets |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        print(f"| {r['series']} | {r['frequency']} | {r['length']} | {r['lead']} "
              f"| {r['ours_seconds']} | {r['auto.arima_seconds']} | {r['ets_seconds']} "
              f"| {r['r_over_ours']} | {r['ours_model']} | {r['ours_mase']} "
              f"| {r['auto.arima_mase']} | {r['ets_mase']} | {r['ours_coverage']} "
              f"| {r['auto.arima_coverage']} | {r['ets_coverage']} |")
    total = {k: sum(float(r[k]) for r in rows)
             for k in ("ours_seconds", "auto.arima_seconds", "ets_seconds", "r_seconds")}
    slower = [r["series"] for r in rows if float(r["r_over_ours"]) < 1]
    print(f"\nTotal seconds: ours {total['ours_seconds']:.2f}, auto.arima "
          f"{total['auto.arima_seconds']:.2f}, ets {total['ets_seconds']:.2f}; R (both) / ours "
          f"{total['r_seconds'] / total['ours_seconds']:.2f}. Ours slower than R's two on "
          f"{len(slower)} of {len(rows)}: {', '.join(slower) or 'none'}.")
    for label in SCORED:
        values = [float(r[f"{label}_mase"]) for r in rows if r[f"{label}_mase"]]
        inside, present = hits[label]
        if not values:
            print(f"{label}: no forecast")
            continue
        print(f"{label}: MASE mean {statistics.mean(values):.3f}, median "
              f"{statistics.median(values):.3f} ({len(values)} series); 95% coverage "
              f"{100 * inside / present:.1f}% of {present} held-out values")
    print(f"Load average (1 min) before ours, after ours, after R: "
          f"{', '.join(f'{x:.2f}' for x in load)}")


def print_accuracy(rows):
    """Per series and per group: MASE, sMAPE and 95% coverage of ours, R's two and their
    average, and how ours stands against the average."""
    print("\n| series | group | n | H | MASE ours | auto.arima | ets | average | ours / average "
          "| sMAPE ours | auto.arima | ets | average | coverage ours | auto.arima | ets "
          "| average |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        ratio = (f"{float(r['ours_mase']) / float(r['average_mase']):.3f}" if r["ours_mase"]
                 else "failed")
        print(f"| {r['series']} | {r['group']} | {r['length']} | {r['lead']} | "
              + " | ".join(r[f"{label}_mase"] for label in SCORED) + f" | {ratio} | "
              + " | ".join(r[f"{label}_smape"] for label in SCORED) + " | "
              + " | ".join(r[f"{label}_coverage"] for label in SCORED) + " |")
    groups = sorted({r["group"] for r in rows})
    for group in groups + (["all"] if len(groups) > 1 else []):
        summarize(group, [r for r in rows if group in ("all", r["group"])])


def summarize(group, rows):
    """The figures a change is judged by, over one group of series."""
    scored = [r for r in rows if r["ours_mase"]]
    failed = [r["series"] for r in rows if not r["ours_mase"]]
    ratio = {r["series"]: float(r["ours_mase"]) / float(r["average_mase"]) for r in scored}
    failures = f", ours failed on {', '.join(failed)}" if failed else ""
    print(f"\n{group} ({len(rows)} series{failures}):")
    if not scored:
        return
    for label in SCORED:
        mases = [float(r[f"{label}_mase"]) for r in scored]
        smapes = [float(r[f"{label}_smape"]) for r in scored]
        print(f"  {label:10} MASE mean {statistics.mean(mases):.3f}, median "
              f"{statistics.median(mases):.3f}, geometric mean {geometric_mean(mases):.3f}; "
              f"sMAPE mean {statistics.mean(smapes):.2f}%")
    worst = max(ratio, key=ratio.get)
    ours_mean = statistics.mean(float(r["ours_mase"]) for r in scored)
    average_mean = statistics.mean(float(r["average_mase"]) for r in scored)
    lower = sum(v < 1 for v in ratio.values())
    over_two = [name for name, v in ratio.items() if v > 2]
    listed = f": {', '.join(over_two)}" if over_two else ""
    print(f"  mean MASE ours {ours_mean:.3f} against the average's {average_mean:.3f}; "
          f"geometric mean of ours / average {geometric_mean(list(ratio.values())):.3f}; ours "
          f"lower on {lower} of {len(ratio)}; worst ratio {ratio[worst]:.3f} ({worst}); "
          f"over twice the average's on {len(over_two)}{listed}")
    coverage = []
    for label in SCORED:
        # Pooled over the held-out values of the group (the share times the values present).
        present = sum(int(r["held_out"]) for r in rows if r[f"{label}_coverage"])
        inside = sum(round(float(r[f"{label}_coverage"]) * int(r["held_out"]))
                     for r in rows if r[f"{label}_coverage"])
        coverage.append(f"{label} {100 * inside / present:.1f}%")
    print(f"  95% coverage of {present} held-out values: {', '.join(coverage)}")
    r_seconds = sum(float(r["r_seconds"]) for r in rows)
    ours_seconds = sum(float(r["ours_seconds"]) for r in rows)
    slower = [r["series"] for r in rows if float(r["r_over_ours"]) < 1]
    print(f"  speed: R's two {r_seconds:.2f} s, ours {ours_seconds:.2f} s, R / ours "
          f"{r_seconds / ours_seconds:.2f}; ours slower than R's two on {len(slower)}"
          f"{': ' + ', '.join(slower) if slower else ''}")


def compare(rows, before):
    """Ours' chosen models and scores beside an earlier run's."""
    earlier = {r["series"]: r for r in before}
    common = [r for r in rows if r["series"] in earlier]
    changed = [r for r in common if r["ours_model"] != earlier[r["series"]]["ours_model"]]
    print(f"\nAgainst the baseline ({len(common)} series in both): the chosen model changed on "
          f"{len(changed)}")
    for r in changed:
        b = earlier[r["series"]]
        print(f"  {r['series']}: {b['ours_model']} (MASE {b['ours_mase']}) -> {r['ours_model']} "
              f"(MASE {r['ours_mase']})")
    for label, table in (("baseline", [earlier[r["series"]] for r in common]), ("now", common)):
        values = [float(r["ours_mase"]) for r in table if r["ours_mase"]]
        coverage = [float(r["ours_coverage"]) for r in table if r["ours_coverage"]]
        seconds = sum(float(r["ours_seconds"]) for r in table)
        print(f"  {label:8}: ours MASE mean {statistics.mean(values):.3f}, median "
              f"{statistics.median(values):.3f}; mean per-series coverage "
              f"{100 * statistics.mean(coverage):.1f}%; {seconds:.2f} s")


if __name__ == "__main__":
    main()
