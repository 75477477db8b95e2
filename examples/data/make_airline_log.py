#!/usr/bin/env python3
"""Builds airline_log.csv: the natural log of the airline passengers (airline.csv), for the
programs that model the log series directly (PROC UCM has no transform of its own).
    python3 examples/data/make_airline_log.py > examples/data/airline_log.csv
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "airline.csv")) as f:
    rows = list(csv.DictReader(f))
print("date,logair")
for r in rows:
    print("%s,%.17g" % (r["date"], math.log(float(r["passengers"]))))
