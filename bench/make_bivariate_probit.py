#!/usr/bin/python3
"""Writes a bivariate probit data set: n rows of x1..x4 (standard normal, x3 and x4 correlated
with x1) and two binary responses y1 = [0.3 + 0.5 x1 - 0.4 x2 + 0.2 x3 + e1 > 0] and
y2 = [-0.2 + 0.6 x1 + 0.3 x4 + e2 > 0] with corr(e1, e2) = 0.4, as "yes"/"no".
Usage: /usr/bin/python3 bench/make_bivariate_probit.py OUT.csv [n] [seed]"""
import sys

import numpy as np

out = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
rng = np.random.default_rng(int(sys.argv[3]) if len(sys.argv) > 3 else 20261229)
x1 = rng.standard_normal(n)
x2 = rng.standard_normal(n)
x3 = 0.5 * x1 + rng.standard_normal(n)
x4 = -0.3 * x1 + rng.standard_normal(n)
e = rng.multivariate_normal([0, 0], [[1, 0.4], [0.4, 1]], size=n)
y1 = 0.3 + 0.5 * x1 - 0.4 * x2 + 0.2 * x3 + e[:, 0] > 0
y2 = -0.2 + 0.6 * x1 + 0.3 * x4 + e[:, 1] > 0
with open(out, "w") as f:
    f.write("y1,y2,x1,x2,x3,x4\n")
    for i in range(n):
        f.write("%s,%s,%.10g,%.10g,%.10g,%.10g\n" % ("yes" if y1[i] else "no", "yes" if y2[i] else "no",
                                                   x1[i], x2[i], x3[i], x4[i]))
