#!/usr/bin/env python3
"""Writes the BY-group data of the stored-model scoring timing: the annual Nile flows
(examples/data/nile.csv) repeated for groups g = 1 .. COUNT, each group's flows scaled by
0.5 + g / COUNT, so that no two groups have the same data or the same estimates.

  python3 bench/make_nile_groups.py DIR [--count 1000]
writes DIR/nile_groups_fit.csv (1871-1950 of every group, the span the fit stores) and
DIR/nile_groups_score.csv (1951-1970 of every group, the span the scoring step reads), both
sorted by g, then date.
"""
import argparse
import os

HERE = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("folder")
parser.add_argument("--count", type=int, default=1000)
args = parser.parse_args()
with open(os.path.join(HERE, "..", "examples", "data", "nile.csv")) as f:
    header, *rows = f.read().splitlines()
os.makedirs(args.folder, exist_ok=True)
for name, keep in (("nile_groups_fit.csv", lambda y: y <= 1950),
                   ("nile_groups_score.csv", lambda y: y > 1950)):
    with open(os.path.join(args.folder, name), "w") as out:
        out.write("g," + header + "\n")
        for g in range(1, args.count + 1):
            scale = 0.5 + g / args.count
            for row in rows:
                date, flow = row.split(",")
                if keep(int(date[:4])):
                    out.write("%d,%s,%.6f\n" % (g, date, scale * float(flow)))
