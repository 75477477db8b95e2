"""statsmodels' probit of the data set of make_probit_rows.py: the whole process (time it with
/usr/bin/time) reads the CSV, fits y on an intercept and x1..x10 by Newton's method and forms the
standard errors; it prints the fit's own seconds, the log likelihood, the estimates and their
standard errors, to compare with the procedure's listing.

probit_rows_statsmodels.py FILE.csv [intercept]: with `intercept` the model has the intercept
alone (the counterpart of an intercept-only run, for the fit's share of the whole run).
"""
import sys
import time

import numpy as np
import pandas as pd
import statsmodels.api as sm


def main():
    frame = pd.read_csv(sys.argv[1])
    intercept_only = len(sys.argv) > 2 and sys.argv[2] == "intercept"
    wall = time.perf_counter()
    columns = [] if intercept_only else [f"x{j}" for j in range(1, 11)]
    design = np.column_stack([np.ones(len(frame))] + [frame[c].to_numpy() for c in columns])
    result = sm.Probit(frame["y"].to_numpy(), design).fit(method="newton", disp=False)
    se = result.bse
    print(f"fit {time.perf_counter() - wall:.3f} s, log L {result.llf:.6f}")
    for name, b, s in zip(["Intercept"] + columns, result.params, se):
        print(f"{name:10s} {b: .8f} {s:.8f}")


if __name__ == "__main__":
    main()
