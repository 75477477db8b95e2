#!/usr/bin/env python3
"""Writes the basic structural model series of bench/ssm_bsm.sh: a local linear trend (level
steps of standard deviation 0.1, slope steps 0.001), a dummy monthly season (the twelve effects
sum to a disturbance of standard deviation 0.05) and white noise (standard deviation 0.3),
seeded so that every run writes the same file. The series' variance (about 5e3) lies in the
band in which the SSM procedure takes its variance bounds as they stand.

  /usr/bin/python3 bench/make_bsm.py DIR [--length 10000] [--period 12]
writes DIR/bsm.csv (columns t, y); another --period makes a dummy season of that length (same
seed and disturbances).
"""
import argparse
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--length", type=int, default=10000)
    parser.add_argument("--period", type=int, default=12)
    args = parser.parse_args()
    rng = random.Random(6712)
    level, slope = 10.0, 0.0
    # the last period - 1 effects, newest first
    season = [rng.gauss(0.0, 0.5) for _ in range(args.period - 1)]
    with open(os.path.join(args.dir, "bsm.csv"), "w") as f:
        f.write("t,y\n")
        for t in range(args.length):
            level += slope + rng.gauss(0.0, 0.1)
            slope += rng.gauss(0.0, 0.001)
            effect = -sum(season) + rng.gauss(0.0, 0.05)
            season = [effect] + season[:-1]
            f.write("%d,%.6f\n" % (t + 1, level + effect + rng.gauss(0.0, 0.3)))


if __name__ == "__main__":
    main()
