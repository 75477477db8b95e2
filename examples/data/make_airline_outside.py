#!/usr/bin/env python3
"""Builds airline_outside.csv: the airline passengers (airline.csv) with a forecast made
outside the system beside them, for the external-model example. The outside forecast is the
seasonal naive forecast grown by the mean yearly growth of the twelve months before: for month
t, passengers(t - 12) * passengers(t - 12) / passengers(t - 24), known from 1951 on, and for the
twelve months of 1961 (rows without passengers) from the 1960 and 1959 values.
    python3 examples/data/make_airline_outside.py > examples/data/airline_outside.csv
"""
import csv
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "airline.csv")) as f:
    rows = list(csv.DictReader(f))
dates = [r["date"] for r in rows] + ["1961-%02d-01" % m for m in range(1, 13)]
values = [float(r["passengers"]) for r in rows]
print("date,passengers,outside")
for t, date in enumerate(dates):
    actual = "%g" % values[t] if t < len(values) else ""
    outside = ""
    if t >= 24:
        outside = "%.4f" % (values[t - 12] * values[t - 12] / values[t - 24])
    print("%s,%s,%s" % (date, actual, outside))
