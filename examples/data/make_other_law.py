#!/usr/bin/env python3
"""Builds other_law.csv: ukdriverdeaths.csv (the UK drivers killed or seriously injured, a
classic public series, with the seat-belt law) whose twelve 1985 rows give another future of
the law: repealed from July 1985 (law 0 from then on). A score of the driver deaths model reads
the law's future values from it.
    python3 examples/data/make_other_law.py > examples/data/other_law.csv
"""
import csv
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "ukdriverdeaths.csv")) as f:
    rows = list(csv.DictReader(f))
print("date,deaths,law")
for r in rows:
    law = r["law"]
    if r["date"] >= "1985-07-01":
        law = "0"
    print("%s,%s,%s" % (r["date"], r["deaths"], law))
