#!/usr/bin/python3
"""Writes a seeded probit data set for the whole-run timing of a binary response model.

make_probit_rows.py FOLDER [ROWS]: FOLDER/probit_rows.csv holds ROWS (default 10^6) rows of
x1..x10 (standard normal, 6 decimals) and y = 1 when 0.2 + sum_j b_j x_j + e > 0 with
b_j = (-1)^j 0.1 j / 2 and e standard normal; FOLDER/probit_rows.tm is the program that fits it
(y a discrete response, so that its levels are found from the data).
"""
import os
import sys

import numpy as np


def main():
    folder = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20261229)
    x = rng.standard_normal((rows, 10))
    beta = np.array([(-1) ** j * 0.05 * j for j in range(1, 11)])
    y = (0.2 + x @ beta + rng.standard_normal(rows) > 0).astype(int)
    table = np.column_stack([y, np.round(x, 6)])
    header = "y," + ",".join(f"x{j}" for j in range(1, 11))
    np.savetxt(os.path.join(folder, "probit_rows.csv"), table, delimiter=",", header=header,
               comments="", fmt=["%d"] + ["%.6f"] * 10)
    with open(os.path.join(folder, "probit_rows.tm"), "w") as out:
        out.write(f"libname b '{folder}';\n\n"
                  "proc drav data=b.probit_rows;\n"
                  "   model y = x1-x10 / discrete;\n"
                  "run;\n")


if __name__ == "__main__":
    main()
