#!/usr/bin/env python3
"""How should the automatic forecast compare the diagnosed candidates on short series?

The companion of bench/holdout_rule_measure.py (same series, same rolling origins, same MASE and
95% coverage), but every candidate is fitted and forecast on its own once per case, so that any
selection rule can be scored offline from the same fits:

  - each candidate alone on all the training values (`forecast --select` of a one-model list,
    holdout 0): its one-step predictions in the sample, its parameter count (NPARMS of
    --outstat) and its forecasts of the test values with their 95% limits;
  - each candidate alone on the training values less a holdout (the holdouts the rules below
    need), forecasting the holdout: the holdout RMSE the model manager compares.

Rules (the holdout is min(season or 6, m - keep) for a fit of m values, never below 0):
  keepK/RMSE      the holdout RMSE; at holdout 0 the in-sample RMSE over each model's own
                  positions (the command's rule with K = 12)
  keepK/URMSE     ... at holdout 0 sqrt(SSE / (n - k)) over each model's own n positions
  keepK/c-X       ... at holdout 0 the statistic X over the positions where every candidate has
                  a one-step prediction (the same observations for every family)
  none/c-X        no holdout at any length: X over the common positions
  only/F          always family F when the diagnosis wrote it and it fitted (for reference)
with X one of RMSE, URMSE (sqrt(SSE / (n - k))), AICC (n log(SSE/n) + 2k + 2k(k+1)/(n-k-1)),
SBC (n log(SSE/n) + k log n). Over common positions the statistics count the same n for every
candidate, so multiplying the data by c adds the same n log c^2 to each and no choice changes
(--scale checks that).

The keep-12/RMSE rule reproduces the command's own choice (bench/holdout_rule_measure.py's "fit
keeps 12", which runs the model manager's selection) on 131 of its 132 cases. The coverage here
is over all test values together (holdout_rule_measure.py averages it per series first). The
units check: run twice, with --scale 1 and --scale 1000, each with --detail, and compare the two
files (a rule's choice that changes is either the rule's fault or a candidate's fit that changes
with the units).

--window M makes every training stretch the M values before its origin (M <= 12 gives holdout 0
under the keep-12 rule on every series, the case the in-sample criterion decides).

  python3 bench/selection_criteria_measure.py [--data bench/data/holdout_rule_series.csv]
        [--tidemark build/bin/tidemark] [--jobs 4] [--origins 3] [--window M] [--scale C]
        [--detail FILE.csv]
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
FAMILY_ORDER = ["idm", "esm", "arima", "arimax", "ucm"]
KEEPS = [12]


def test_length(n):
    return max(2, min(6, n // 5))


def holdout_of(m, season, keep):
    return max(0, min(season if season > 1 else 6, m - keep))


def write_series(path, rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["date", "y"])
        w.writerows(rows)


def fit_alone(tidemark, folder, data, stem, lead, tag):
    listing = os.path.join(folder, "specs", f"only_{tag}.xml")
    with open(listing, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ModelSelection>\n'
                f'  <ModelSpec file="{stem}"/>\n  <Holdout absolute="0"/>\n'
                '  <Criterion name="RMSE"/>\n</ModelSelection>\n')
    out = os.path.join(folder, f"out_{tag}.csv")
    stat = os.path.join(folder, f"stat_{tag}.csv")
    done = subprocess.run([tidemark, "forecast", data, "--select", listing, "--lead", str(lead),
                           "--threads", "1", "--quiet", "--out", out, "--outstat", stat],
                          capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(out):
        return None
    num = lambda s: float(s) if s not in (".", "") else math.nan
    with open(out) as f:
        rows = [(num(r["PREDICT"]), num(r["LOWER"]), num(r["UPPER"])) for r in csv.DictReader(f)]
    k = 0
    if os.path.exists(stat):
        with open(stat) as f:
            for r in csv.DictReader(f):
                if r.get("NPARMS", ".") not in (".", ""):
                    k = int(float(r["NPARMS"]))
                    break
    return rows, k


def run_case(tidemark, name, values, origin, h, season, window):
    start = max(0, origin - window) if window else 0
    train, test = values[start:origin], values[origin:origin + h]
    m = len(train)
    lag = season if season > 1 and m > season else 1
    y = [float(v) for _, v in train]
    scale = sum(abs(y[i] - y[i - lag]) for i in range(lag, m)) / (m - lag)
    case = {"m": m, "scale": scale, "test": [float(v) for _, v in test], "y": y, "cands": {}}
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "train.csv")
        write_series(data, train)
        specs = os.path.join(folder, "specs")
        subprocess.run([tidemark, "diagnose", data, "--specs", specs, "--threads", "1",
                        "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stems = [f[:-4] for f in os.listdir(specs)] if os.path.isdir(specs) else []
        stems.sort(key=lambda stem: FAMILY_ORDER.index(stem.split("_", 1)[1])
                   if stem.split("_", 1)[1] in FAMILY_ORDER else 99)
        holds = sorted({holdout_of(m, season, keep) for keep in KEEPS} - {0})
        for stem in stems:
            whole = fit_alone(tidemark, folder, data, stem, h, stem)
            if whole is None:
                continue
            rows, k = whole
            cand = {"pred": [r[0] for r in rows[:m]], "fc": rows[m:m + h], "k": k, "hold": {}}
            for hold in holds:
                part = os.path.join(folder, f"train_{hold}.csv")
                write_series(part, train[:m - hold])
                fit = fit_alone(tidemark, folder, part, stem, hold, f"{stem}_{hold}")
                if fit is None:
                    continue
                fc = [r[0] for r in fit[0][m - hold:m]]
                err = [(a - p) ** 2 for a, p in zip(y[m - hold:], fc) if not math.isnan(p)]
                if len(err) == hold:
                    cand["hold"][hold] = math.sqrt(sum(err) / hold)
            case["cands"][stem.split("_", 1)[1]] = cand
    return name, origin, case


def own_stat(case, cand, kind):
    e = [(a - p) ** 2 for a, p in zip(case["y"], cand["pred"]) if not math.isnan(p)]
    n, sse, k = len(e), sum(e), cand["k"]
    if kind == "RMSE":
        return math.sqrt(sse / n) if n else math.inf
    return math.sqrt(sse / (n - k)) if n > k else math.inf


def common_stat(case, kind):
    cands = case["cands"]
    m = case["m"]
    both = [i for i in range(m) if all(not math.isnan(c["pred"][i]) for c in cands.values())]
    n = len(both)
    out = {}
    for fam, c in cands.items():
        sse = sum((case["y"][i] - c["pred"][i]) ** 2 for i in both)
        k = c["k"]
        if n == 0 or sse <= 0:
            out[fam] = math.inf
        elif kind == "RMSE":
            out[fam] = math.sqrt(sse / n)
        elif kind == "URMSE":
            out[fam] = math.sqrt(sse / (n - k)) if n > k else math.inf
        elif kind == "AICC":
            out[fam] = (n * math.log(sse / n) + 2 * k + 2 * k * (k + 1) / (n - k - 1)
                        if n - k - 1 > 0 else math.inf)
        elif kind == "SBC":
            out[fam] = n * math.log(sse / n) + k * math.log(n)
    return out


def choose(case, season, rule):
    cands = case["cands"]
    if not cands:
        return None
    how, stat = rule.split("/")
    if how == "only":
        # The one family whenever the diagnosis wrote it and it fitted, else the command's rule.
        return stat if stat in cands else choose(case, season, "keep12/RMSE")
    hold = holdout_of(case["m"], season, int(how[4:])) if how.startswith("keep") else 0
    if hold > 0:
        scores = {f: c["hold"].get(hold, math.inf) for f, c in cands.items()}
    elif stat in ("RMSE", "URMSE"):
        scores = {f: own_stat(case, c, stat) for f, c in cands.items()}
    else:
        scores = common_stat(case, stat[2:])
    # The first of the smallest, in the diagnosis' family order (as the manager breaks ties).
    return min(cands, key=lambda f: (scores[f], FAMILY_ORDER.index(f)))


RULES = (["keep12/RMSE", "keep12/URMSE"] +
         [f"keep12/c-{x}" for x in ("RMSE", "URMSE", "AICC", "SBC")] +
         [f"none/c-{x}" for x in ("RMSE", "URMSE", "AICC", "SBC")] +
         [f"only/{f}" for f in ("esm", "arima", "ucm")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="bench/data/holdout_rule_series.csv")
    parser.add_argument("--tidemark", default="build/bin/tidemark")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--origins", type=int, default=3)
    parser.add_argument("--window", type=int, default=0)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--detail", default="")
    args = parser.parse_args()
    series = OrderedDict()
    with open(args.data) as f:
        for name, date, value in list(csv.reader(f))[1:]:
            series.setdefault(name, []).append((date, repr(float(value) * args.scale)))
    cases = []
    for name, values in series.items():
        h = test_length(len(values))
        for k in range(args.origins):
            cases.append((name, values, len(values) - h - k, h, SEASON.get(name, 1), args.window))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = list(pool.map(lambda c: run_case(args.tidemark, *c), cases))

    mase = {r: OrderedDict() for r in RULES}
    cover = {r: [] for r in RULES}
    detail = []
    for name, origin, case in done:
        season = SEASON.get(name, 1)
        row = [name, origin, case["m"]]
        for rule in RULES:
            fam = choose(case, season, rule)
            row.append(fam or "failed")
            if fam is None:
                continue
            fc = case["cands"][fam]["fc"]
            err = [abs(a - p) for a, (p, _, _) in zip(case["test"], fc)]
            cov = [1.0 if lo <= a <= hi else 0.0 for a, (_, lo, hi) in zip(case["test"], fc)]
            mase[rule].setdefault(name, []).append(sum(err) / len(err) / case["scale"])
            cover[rule].extend(cov)
        detail.append(row)
    if args.detail:
        with open(args.detail, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["series", "origin", "m"] + RULES)
            w.writerows(detail)
    base = RULES[0]
    mean = lambda v: sum(v) / len(v)
    per = {r: {s: mean(v) for s, v in mase[r].items()} for r in RULES}
    print(f"{len(series)} series, {len(done)} forecasts; window {args.window or 'all'}; "
          f"scale {args.scale:g}; per series the MASE is the mean over its origins")
    print(f"{'rule':16} {'mean MASE':>9} {'geo/base':>8} {'wins':>5} {'losses':>6} {'cover95':>7}")
    for rule in RULES:
        pairs = [(per[rule][s], per[base][s]) for s in per[base] if s in per[rule]
                 and per[rule][s] > 0 and per[base][s] > 0]
        geo = math.exp(mean([math.log(a / b) for a, b in pairs]))
        wins = sum(1 for a, b in pairs if a < b - 1e-9)
        losses = sum(1 for a, b in pairs if a > b + 1e-9)
        print(f"{rule:16} {mean(list(per[rule].values())):9.3f} {geo:8.3f} {wins:5d} "
              f"{losses:6d} {mean(cover[rule]):7.3f}")
    family_summary(done)


def family_summary(done):
    # Each family alone (where the diagnosis wrote it and it fitted), for reference.
    rows = {}
    for _, _, case in done:
        for fam, c in case["cands"].items():
            err = [abs(a - p) for a, (p, _, _) in zip(case["test"], c["fc"])]
            cov = [1.0 if lo <= a <= hi else 0.0 for a, (_, lo, hi) in zip(case["test"], c["fc"])]
            r = rows.setdefault(fam, [[], []])
            r[0].append(sum(err) / len(err) / case["scale"])
            r[1].extend(cov)
    print(f"{'family alone':16} {'cases':>5} {'mean MASE':>9} {'cover95':>7}")
    for fam in FAMILY_ORDER:
        if fam in rows:
            m, c = rows[fam]
            print(f"{fam:16} {len(m):5d} {sum(m) / len(m):9.3f} {sum(c) / len(c):7.3f}")


if __name__ == "__main__":
    main()
