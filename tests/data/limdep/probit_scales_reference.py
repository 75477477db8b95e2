#!/usr/bin/python3
"""Reference values of tests/e2e/run_drav_scale_test.cpp (ProbitFitsAlikeWithItsRegressorsInOtherUnits): writes the two data sets of the test
(tests/data/limdep/probit_scales.csv and probit_scales_rescaled.csv: 400 rows, seeded, y a
probit response on x1..x3; the second with x1 in thousandths (times 1000) and x2 in thousands
(divided by 1000), so that its slopes are the first's divided by 1000 and times 1000) and prints
statsmodels' Newton fit of each: estimates and standard errors to 17 digits.

Run: /usr/bin/python3 tests/data/limdep/probit_scales_reference.py
"""
import os

import numpy as np
import statsmodels.api as sm

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = HERE


def main():
    rng = np.random.default_rng(20261229)
    rows = 400
    x = np.round(rng.standard_normal((rows, 3)), 6)
    y = (0.3 + x @ np.array([0.8, -0.6, 0.4]) + rng.standard_normal(rows) > 0).astype(int)
    rescaled = x * np.array([1000.0, 0.001, 1.0])
    for name, design, fmt in (("probit_scales.csv", x, "%.6f"),
                              ("probit_scales_rescaled.csv", rescaled, "%.9g")):
        np.savetxt(os.path.join(DATA, name), np.column_stack([y, design]), delimiter=",",
                   header="y,x1,x2,x3", comments="", fmt=["%d", fmt, fmt, fmt])
        # The values as the files hold them.
        table = np.loadtxt(os.path.join(DATA, name), delimiter=",", skiprows=1)
        fit = sm.Probit(table[:, 0], sm.add_constant(table[:, 1:])).fit(
            method="newton", tol=1e-14, maxiter=100, disp=False)
        print(name, f"log L {fit.llf!r}")
        for b, s in zip(fit.params, fit.bse):
            print(f"  {{{b!r}, {s!r}}},")


if __name__ == "__main__":
    main()
