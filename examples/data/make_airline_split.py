#!/usr/bin/env python3
"""Builds airline_log_1949_1959.csv and airline_log_1960_1961.csv: the log airline passengers
(airline_log.csv) split at 1959, the estimation span and the new data of the stored-model and
scoring example; the new data go on for a year of missing values past 1960, the months the
scoring step forecasts.
    python3 examples/data/make_airline_split.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "airline_log.csv")) as f:
    header, *rows = f.read().splitlines()
with open(os.path.join(HERE, "airline_log_1949_1959.csv"), "w") as out:
    out.write(header + "\n")
    for row in rows:
        if int(row[:4]) <= 1959:
            out.write(row + "\n")
with open(os.path.join(HERE, "airline_log_1960_1961.csv"), "w") as out:
    out.write(header + "\n")
    for row in rows:
        if int(row[:4]) == 1960:
            out.write(row + "\n")
    for month in range(1, 13):
        out.write("1961-%02d-01,.\n" % month)
