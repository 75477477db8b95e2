#!/usr/bin/python3
"""Which fitted smoothing weights lie on a bound of the box [0.001, 0.999], for
tests/engines/esm/weight_fits_test.cpp, found independently of the engine: the backcast
objectives of weight_fits_reference.py minimised by scipy's L-BFGS-B, first within the box and
then within a wider box, [0.001, 1.5] for a level weight on its upper bound and [-0.5, 0.999]
for one on its lower bound. A weight whose unbounded minimum lies beyond the box sits on the
bound at the bounded minimum, where the curvature of the sum of squares says nothing about its
sampling error.

Series: a random walk with drift x_t = x_(t-1) + 0.5 + 2 u_t from x = 100, 80 values, u uniform
on [-1, 1) from the 31-bit generator of weight_fits_reference.local_trend (seed 12345), which
simple smoothing follows best with a level weight above 1; the random trend and the airline
passengers of weight_fits_reference.py.

Run: /usr/bin/python3 tests/engines/esm/weight_bounds_reference.py
"""
import numpy as np
from scipy.optimize import minimize

import weight_fits_reference as ref


def random_walk(n=80):
    state = 12345
    x, out = 100.0, []
    for _ in range(n):
        state = (1103515245 * state + 12345) % 2147483648
        x += 0.5 + 2.0 * (2.0 * state / 2147483648.0 - 1.0)
        out.append(x)
    return out


if __name__ == "__main__":
    walk = random_walk()
    print("walk[0..2]:", walk[:3], "walk[-1]:", walk[-1])
    f = ref.simple(walk)
    inside = ref.optimum(f, 1)
    wide = minimize(f, [0.9], method="L-BFGS-B", bounds=[(0.001, 1.5)],
                    options={"ftol": 1e-15, "gtol": 1e-12})
    print(f"SIMPLE walk: in the box {inside.x[0]:.10g} mse {inside.fun:.12g};"
          f" in [0.001, 1.5] {wide.x[0]:.10g} mse {wide.fun:.12g}")
    trend, air = ref.local_trend(), ref.read("airline.csv")
    for name, g, k in [("DAMPTREND trend", ref.damped(trend), 3),
                       ("ADDWINTERS airline", ref.winters(air, True), 3),
                       ("WINTERS airline", ref.winters(air, False), 3)]:
        r = ref.optimum(g, k)
        sides = ["lower" if abs(v - 0.001) < 1e-9 else "upper" if abs(v - 0.999) < 1e-9
                 else "inside" for v in r.x]
        print(f"{name}: weights {[float(f'{v:.10g}') for v in r.x]} {sides}")
