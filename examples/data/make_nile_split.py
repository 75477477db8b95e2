#!/usr/bin/env python3
"""Builds nile_1871_1950.csv and nile_1951_1970.csv: the annual Nile flows (nile.csv) split at
1950, the estimation span and the new data of the stored-model and scoring example.
    python3 examples/data/make_nile_split.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "nile.csv")) as f:
    header, *rows = f.read().splitlines()
for name, keep in (("nile_1871_1950.csv", lambda y: y <= 1950),
                   ("nile_1951_1970.csv", lambda y: y > 1950)):
    with open(os.path.join(HERE, name), "w") as out:
        out.write(header + "\n")
        for row in rows:
            if keep(int(row[:4])):
                out.write(row + "\n")
