"""The data set of the CSV read benchmark: a response y (0 or 1) and ten regressors x1..x10 of
standard normal draws written in their shortest round-trip form (16 or 17 significant digits),
the shape of a probit's data. Usage: make_csv_read_data.py OUT.csv [ROWS] (default 10^6)."""
import sys

import numpy as np


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10**6
    rng = np.random.default_rng(67)
    x = rng.standard_normal((rows, 10))
    y = (x.sum(axis=1) * 0.3 + rng.standard_normal(rows) > 0).astype(int)
    with open(out, "w") as f:
        f.write("y," + ",".join(f"x{i}" for i in range(1, 11)) + "\n")
        for i in range(rows):
            f.write(str(y[i]) + "," + ",".join(repr(float(v)) for v in x[i]) + "\n")


if __name__ == "__main__":
    main()
