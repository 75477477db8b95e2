#!/usr/bin/env python3
"""Builds ukdriverdeaths_month.csv: the UK driver deaths (ukdriverdeaths.csv) with the seat-belt
law indicator, the log of the deaths and the calendar month (1 to 12) over 1969 to 1985 (no deaths in 1985: the law and the month
of the forecasts), for the example with a
random coefficient on the law and a spline regression on the month.
    python3 examples/data/make_ukdriverdeaths_month.py > examples/data/ukdriverdeaths_month.csv
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "ukdriverdeaths.csv")) as f:
    rows = list(csv.DictReader(f))
print("date,deaths,logdeaths,law,month")
for r in rows:
    month = int(r["date"][5:7])
    # The 1985 rows carry the law for the forecasts and no deaths.
    log = "%.6f" % math.log(float(r["deaths"])) if r["deaths"] else ""
    print("%s,%s,%s,%s,%d" % (r["date"], r["deaths"], log, r["law"], month))
