"""Writes the simulated panel of the random-intercept benchmark in cli_bench.cpp (fixed seed).

random_probit.csv: 10^4 subjects observed 5 times each; y = 1 when
    0.3 + 0.8 x + 0.5 d + u_subject + e > 0, x standard normal, d Bernoulli(0.4),
    u ~ N(0, 0.7^2), e ~ N(0, 1).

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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/limdep_panels")
