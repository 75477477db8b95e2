"""Writes the simulated panel of the random-intercept benchmark in cli_bench.cpp (fixed seed).

random_probit.csv: 10^4 subjects observed 5 times each; y = 1 when
    0.3 + 0.8 x + 0.5 d + u_subject + e > 0, x standard normal, d Bernoulli(0.4),
    u ~ N(0, 0.7^2), e ~ N(0, 1).
trivariate_probit.csv: 10^5 observations of three correlated probit equations,
    y1 = 1 when 0.2 + 0.6 x1 - 0.4 x2 + e1 > 0,
    y2 = 1 when -0.3 + 0.5 x2 + 0.7 d + e2 > 0,
    y3 = 1 when 0.1 + 0.4 x1 + 0.3 x3 + e3 > 0,
    x1, x2, x3 standard normal, d Bernoulli(0.4), (e1, e2, e3) standard normal with the
    correlations 0.4 (1, 2), -0.3 (1, 3) and 0.5 (2, 3); trivariate_probit_2000.csv and
    trivariate_probit_20000.csv hold its first 2,000 and 20,000 rows.

    /usr/bin/python3 bench/make_limdep_panels.py /tmp/limdep_panels
"""
import os
import sys

import numpy as np


def main(folder):
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20261219)
    subjects, times = 10_000, 5
    subject = np.repeat(np.arange(1, subjects + 1), times)
    x = rng.standard_normal(subjects * times)
    d = (rng.random(subjects * times) < 0.4).astype(int)
    u = np.repeat(0.7 * rng.standard_normal(subjects), times)
    y = (0.3 + 0.8 * x + 0.5 * d + u + rng.standard_normal(subjects * times) > 0).astype(int)
    with open(os.path.join(folder, "random_probit.csv"), "w") as out:
        out.write("subject,x,d,y\n")
        for row in zip(subject, x, d, y):
            out.write("%d,%.17g,%d,%d\n" % row)
    write_trivariate(folder)


def write_trivariate(folder):
    rng = np.random.default_rng(20261220)
    rows = 100_000
    x = rng.standard_normal((rows, 3))
    d = (rng.random(rows) < 0.4).astype(int)
    correlation = np.array([[1.0, 0.4, -0.3], [0.4, 1.0, 0.5], [-0.3, 0.5, 1.0]])
    e = rng.standard_normal((rows, 3)) @ np.linalg.cholesky(correlation).T
    y1 = (0.2 + 0.6 * x[:, 0] - 0.4 * x[:, 1] + e[:, 0] > 0).astype(int)
    y2 = (-0.3 + 0.5 * x[:, 1] + 0.7 * d + e[:, 1] > 0).astype(int)
    y3 = (0.1 + 0.4 * x[:, 0] + 0.3 * x[:, 2] + e[:, 2] > 0).astype(int)
    lines = ["%.17g,%.17g,%.17g,%d,%d,%d,%d\n" % (x[i, 0], x[i, 1], x[i, 2], d[i], y1[i], y2[i],
                                                   y3[i]) for i in range(rows)]
    header = "x1,x2,x3,d,y1,y2,y3\n"
    for name, count in (("trivariate_probit", rows), ("trivariate_probit_2000", 2_000),
                        ("trivariate_probit_20000", 20_000)):
        with open(os.path.join(folder, name + ".csv"), "w") as out:
            out.write(header)
            out.writelines(lines[:count])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/limdep_panels")
