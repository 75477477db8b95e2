#!/usr/bin/env python3
"""Builds lynx_log.csv: the natural log of the annual lynx trappings (lynx.csv), for the
cycle programs and tests that model the log series directly.
    python3 examples/data/make_lynx_log.py > examples/data/lynx_log.csv
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "lynx.csv")) as f:
    rows = list(csv.DictReader(f))
print("date,logtrappings")
for r in rows:
    print("%s,%.17g" % (r["date"], math.log(float(r["trappings"]))))
