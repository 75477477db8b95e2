#!/usr/bin/env python3
"""Builds spare_parts.csv: 180 months (2000-01 to 2014-12) of demand for a slow-moving spare
part. Each month a demand occurs with probability 0.3 (Bernoulli occurrences, so the intervals
between demands are geometric with mean 1/0.3); a demand's size is 1 plus a Poisson count of
mean 3. Python's Mersenne Twister with seed 20131 makes the series reproducible:
    python3 examples/data/make_spare_parts.py > examples/data/spare_parts.csv
"""
import math
import random

SEED = 20131
MONTHS = 180
OCCURRENCE = 0.3
SIZE_MEAN = 3.0


def poisson(rng, mean):
    # Knuth's multiplication method.
    limit, k, product = math.exp(-mean), 0, rng.random()
    while product > limit:
        k += 1
        product *= rng.random()
    return k


def main():
    rng = random.Random(SEED)
    print("date,demand")
    for month in range(MONTHS):
        year, m = 2000 + month // 12, month % 12 + 1
        demand = 1 + poisson(rng, SIZE_MEAN) if rng.random() < OCCURRENCE else 0
        print(f"{year:04d}-{m:02d},{demand}")


if __name__ == "__main__":
    main()
