#!/usr/bin/env python3
"""Does the diagnosis choose the same models when the data are rescaled?

Every family's choice should be the same for y and for c * y: a smoothing weight, an ARIMA order
or the presence of a UCM component does not depend on the data's units (with a log transform a
rescaling only shifts the logarithms, which the diffuse level absorbs). For each series of
bench/data/holdout_rule_series.csv and each of its rolling origins (as in
bench/holdout_rule_measure.py), the training values are diagnosed as they are and multiplied by
--scale, and the written specifications are compared family by family: the same text, the same
components (the spec's label) with other numbers, or other components.

  python3 bench/diagnosis_units_check.py [--data bench/data/holdout_rule_series.csv]
        [--tidemark build/bin/tidemark] [--jobs 4] [--origins 3] [--scale 1000]
"""
import argparse
import concurrent.futures
import csv
import os
import re
import subprocess
import tempfile
from collections import Counter, OrderedDict


def test_length(n):
    return max(2, min(6, n // 5))


def diagnose(tidemark, folder, tag, rows):
    data = os.path.join(folder, f"{tag}.csv")
    with open(data, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["date", "y"])
        w.writerows(rows)
    specs = os.path.join(folder, f"specs_{tag}")
    subprocess.run([tidemark, "diagnose", data, "--specs", specs, "--threads", "1", "--quiet"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    texts = {}
    if os.path.isdir(specs):
        for name in os.listdir(specs):
            with open(os.path.join(specs, name)) as f:
                texts[name[:-4].split("_", 1)[1]] = f.read()
    return texts


def label(text):
    found = re.search(r'label="([^"]*)"', text)
    return found.group(1) if found else ""


def run_case(tidemark, scale, name, values, origin):
    with tempfile.TemporaryDirectory() as folder:
        plain = diagnose(tidemark, folder, "plain", [(d, repr(v)) for d, v in values[:origin]])
        scaled = diagnose(tidemark, folder, "scaled",
                          [(d, repr(v * scale)) for d, v in values[:origin]])
    verdicts = {}
    for family in sorted(set(plain) | set(scaled)):
        a, b = plain.get(family), scaled.get(family)
        if a is None or b is None:
            verdicts[family] = ("written once", "")
        elif a == b:
            verdicts[family] = ("same", "")
        elif label(a) == label(b):
            verdicts[family] = ("other numbers", "")
        else:
            verdicts[family] = ("other components", f"{label(a)} | {label(b)}")
    return name, origin, verdicts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", default="bench/data/holdout_rule_series.csv")
    parser.add_argument("--tidemark", default="build/bin/tidemark")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--origins", type=int, default=3)
    parser.add_argument("--scale", type=float, default=1000.0)
    args = parser.parse_args()
    series = OrderedDict()
    with open(args.data) as f:
        for name, date, value in list(csv.reader(f))[1:]:
            series.setdefault(name, []).append((date, float(value)))
    cases = [(name, values, len(values) - test_length(len(values)) - k)
             for name, values in series.items() for k in range(args.origins)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = list(pool.map(lambda c: run_case(args.tidemark, args.scale, *c), cases))
    counts = Counter()
    for name, origin, verdicts in done:
        for family, (verdict, detail) in verdicts.items():
            counts[(family, verdict)] += 1
            if verdict != "same":
                print(f"{name} (first {origin} values) {family}: {verdict} {detail}")
    print(f"{len(done)} diagnoses, data times {args.scale:g}:")
    for family in sorted({f for f, _ in counts}):
        parts = ", ".join(f"{v} {counts[(family, v)]}"
                          for v in ("same", "other numbers", "other components", "written once")
                          if counts[(family, v)])
        print(f"  {family}: {parts}")


if __name__ == "__main__":
    main()
