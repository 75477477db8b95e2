#!/usr/bin/env python3
"""Builds ukgas_log.csv: the quarterly UK gas consumption (ukgas.csv) with its natural log, for
the state space example that models the log series (a MODEL response is a data set variable).
    python3 examples/data/make_ukgas_log.py > examples/data/ukgas_log.csv
"""
import csv
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "ukgas.csv")) as f:
    rows = list(csv.DictReader(f))
print("date,gas,loggas")
for r in rows:
    print("%s,%s,%.17g" % (r["date"], r["gas"], math.log(float(r["gas"]))))
