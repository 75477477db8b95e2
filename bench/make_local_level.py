#!/usr/bin/env python3
"""Writes the local level series of the small-state benchmark (bench/ssm_local_level.sh): a
random-walk level (standard deviation 4 a step) seen with white noise (standard deviation 10),
seeded so that every run writes the same file, and the parameter data set of the
fixed-parameter run (the level and irregular variances 16 and 100).

  /usr/bin/python3 bench/make_local_level.py DIR [--length 100000]
writes DIR/local_level.csv (columns t, y) and DIR/local_level_parms.csv.
"""
import argparse
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--length", type=int, default=100000)
    args = parser.parse_args()
    rng = random.Random(67)
    level = 1000.0
    with open(os.path.join(args.dir, "local_level.csv"), "w") as f:
        f.write("t,y\n")
        for t in range(args.length):
            level += rng.gauss(0.0, 4.0)
            f.write("%d,%.4f\n" % (t + 1, level + rng.gauss(0.0, 10.0)))
    with open(os.path.join(args.dir, "local_level_parms.csv"), "w") as f:
        f.write("Parameter,Type\n16,0\n100,0\n")


if __name__ == "__main__":
    main()
