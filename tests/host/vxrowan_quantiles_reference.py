#!/usr/bin/python3
"""Reference statistics for vxrowan_quantiles_test.cpp, from numpy.

The table: 203 rows; column 0 is (37 i mod 101) / 7, column 1 is exp(sin(i)) with every
seventh row (i % 7 == 3) missing, column 2 holds one value, 2.5, in row 10 only.
Quantiles by numpy.quantile(method="linear"), standard deviations with ddof=1.
Run: /usr/bin/python3 tests/host/vxrowan_quantiles_reference.py
"""
import numpy as np

i = np.arange(203)
col0 = (37 * i % 101) / 7.0
col1 = np.exp(np.sin(i))[i % 7 != 3]
p = [0.005, 0.025, 0.5, 0.975, 0.995]
for c in (col0, col1):
    print("{%.17g, %.17g, %d, {%s}}," % (c.mean(), c.std(ddof=1), c.size,
                                        ", ".join("%.17g" % q for q in np.quantile(c, p, method="linear"))))
