#!/usr/bin/python3
"""Writes seeded data sets of a Tobit and an ordered probit for the whole-run timings of the
censored and the ordered response models.

make_tobit_ordered_rows.py FOLDER [ROWS]: with x1..x10 standard normal (6 decimals),
b_j = (-1)^j 0.05 j and e standard normal,
- FOLDER/tobit_rows.csv holds y = max(0, 0.2 + x'b + e) (6 decimals; about half the rows at 0);
- FOLDER/ordered_rows.csv holds y = 0, 1 or 2 as x'b + e falls below -0.5, between -0.5 and
  0.7, or above 0.7.
Each has its program (FOLDER/tobit_rows.tm, FOLDER/ordered_rows.tm) and the intercept-only
program beside it (*_intercept.tm), whose run is the fit's share of the whole run taken away.
"""
import os
import sys

import numpy as np


def program(folder, name, rhs, options):
    return (f"libname b '{folder}';\n\n"
            f"proc drav data=b.{name};\n"
            f"   model y = {rhs} / {options};\n"
            "run;\n")


def main():
    folder = os.path.abspath(sys.argv[1])
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20261229)
    beta = np.array([(-1) ** j * 0.05 * j for j in range(1, 11)])
    header = "y," + ",".join(f"x{j}" for j in range(1, 11))
    x = np.round(rng.standard_normal((rows, 10)), 6)
    latent = 0.2 + x @ beta + rng.standard_normal(rows)
    y = np.round(np.maximum(latent, 0.0), 6)
    np.savetxt(os.path.join(folder, "tobit_rows.csv"), np.column_stack([y, x]), delimiter=",",
               header=header, comments="", fmt="%.6f")
    x = np.round(rng.standard_normal((rows, 10)), 6)
    latent = x @ beta + rng.standard_normal(rows)
    y = np.digitize(latent, [-0.5, 0.7])
    np.savetxt(os.path.join(folder, "ordered_rows.csv"), np.column_stack([y, x]), delimiter=",",
               header=header, comments="", fmt=["%d"] + ["%.6f"] * 10)
    for name, options in (("tobit_rows", "censored(lb=0)"), ("ordered_rows", "discrete")):
        with open(os.path.join(folder, f"{name}.tm"), "w") as out:
            out.write(program(folder, name, "x1-x10", options))
        with open(os.path.join(folder, f"{name}_intercept.tm"), "w") as out:
            out.write(program(folder, name, "", options))


if __name__ == "__main__":
    main()
