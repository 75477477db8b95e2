#!/usr/bin/python3
"""Reference values of the bivariate normal distribution function P(X <= x, Y <= y; rho) at 50
digits with mpmath, written to tests/data/bivariate_normal_mpmath.csv, bivariate_normal_mpmath_sample.csv
and bivariate_normal_mpmath_cases.csv (x, y, rho, value).

Plackett's identity d Phi2 / d rho = phi2 gives
  Phi2(x, y; rho) = Phi2(x, y; rho0) + int_{rho0}^{rho} phi2(x, y; t) dt,
taken from rho0 = 0 (where Phi2 = Phi(x) Phi(y)) for rho >= 0 and from rho0 = -1 (where
Phi2 = max(0, Phi(x) - Phi(-y))) for rho < 0, so that no two terms cancel. In theta = asin(t) the
integrand exp(-(x^2 - 2 t x y + y^2) / (2 cos^2 theta)) / (2 pi) has no endpoint singularity. It
is scaled by its largest value (mpmath's quadrature tests an absolute error) and integrated by Gauss-Legendre on pieces that shrink geometrically towards both ends, each split
in m equal parts; m doubles until two values of Phi2 agree to 1e-30 relative (or both lie below
1e-330). The grid covers the tails (limits to +-38),
correlations within 1e-12 of +-1, zero, and every sign combination; x <= y (the function is
symmetric); a second file holds 300 seeded random points, a third the CASES below. Where Plackett's integral does not
settle (two points of the grid) the conditional integral over the first variable gives the
value. Usage:
/usr/bin/python3 tests/random/bivariate_normal_reference.py [FOLDER]  (default tests/data)
"""
import random
import sys
from multiprocessing import Pool

import mpmath as mp

mp.mp.dps = 50

LIMITS = [-38, -30, -20, -12.5, -8, -5, -3, -1.5, -0.7, -0.2, 0, 0.3, 1, 2.2, 4, 6.5, 10, 20, 38]
CORRELATIONS = ["-0.999999999999", "-0.9999999", "-0.999", "-0.97", "-0.93", "-0.92", "-0.8",
                "-0.5", "-0.29", "-1e-10", "0", "1e-10", "0.2", "0.31", "0.6", "0.76", "0.9",
                "0.925", "0.95", "0.995", "0.9999999", "0.999999999999"]


def Phi(z):
    return mp.ncdf(z)


def integral(f, lo, hi, base, base_scale=1):
    # Pieces that shrink geometrically towards both ends (where the integrand may change on a
    # scale far below the interval's), each split into m equal parts; m doubles until the
    # estimate settles.
    length = hi - lo
    points = {lo, hi}
    for j in range(1, 48):
        points.add(lo + length * mp.mpf(2) ** -j)
        points.add(hi - length * mp.mpf(2) ** -j)
    for j in range(1, 16):
        points.add(lo + length * j / 16)
    points = sorted(points)
    m = 1
    previous = None
    while True:
        fine = []
        for a, b in zip(points[:-1], points[1:]):
            fine.extend(mp.linspace(a, b, m + 1)[:-1])
        fine.append(hi)
        value = mp.quad(f, fine, method="gauss-legendre")
        if previous is not None:
            total = abs(base + value)
            # Relative 1e-30, or absolute 1e-330 where the value lies far below 1e-300.
            change = abs(value - previous)
            if change <= mp.mpf("1e-30") * total or change < mp.mpf("1e-330") * base_scale:
                return value
        if m > 64:
            raise ArithmeticError("the quadrature does not settle")
        previous = value
        m *= 2


def plackett(x, y, r):
    def exponent(theta):
        t = mp.sin(theta)
        return -(x * x - 2 * t * x * y + y * y) / (2 * mp.cos(theta) ** 2)

    if r >= 0:
        base = Phi(x) * Phi(y)
        lo = mp.mpf(0)
    else:
        base = max(mp.mpf(0), Phi(x) - Phi(-y))
        lo = -mp.pi / 2
    hi = mp.asin(r)
    if hi == lo:
        return base
    # mpmath's quadrature stops on an absolute error estimate: the integrand is scaled by its
    # largest value on a fine grid so that the estimate is a relative one.
    grid = mp.linspace(lo, hi, 2001)[1:-1] + [hi - (hi - lo) * mp.mpf(2) ** -40]
    if r >= 0:
        grid.append(lo)
    peak = max(exponent(t) for t in grid)
    scaled = integral(lambda t: mp.exp(exponent(t) - peak), lo, hi, base / mp.exp(peak),
                      1 / mp.exp(peak))
    return base + mp.exp(peak) * scaled / (2 * mp.pi)


def conditional(x, y, r):
    """Phi2 as int_{-inf}^{x} phi(t) Phi((y - r t) / sqrt(1 - r^2)) dt, for the points where
    Plackett's integrand does not settle (limits far apart in the tails with rho within 1e-7 of
    -1, where Phi2 lies far below 1e-88). The inner Phi steps from 0 to 1 over a width
    w = sqrt(1 - r^2) / |r| about t* = y / r: Gauss-Legendre on pieces of w / 2^k within 50 w of
    t*, k growing until two values agree to 1e-30 relative."""
    s = mp.sqrt(1 - r * r)
    centre, width = y / r, s / abs(r)

    def f(t):
        return mp.npdf(t) * Phi((y - r * t) / s)

    previous = None
    for k in range(2, 8):
        step = width / mp.mpf(2) ** k
        count = 50 * 2 ** k
        points = {mp.ninf, x}
        points.update(p for p in (centre + j * step for j in range(-count, count + 1)) if p < x)
        value = mp.quad(f, sorted(points), method="gauss-legendre")
        if previous is not None and abs(value - previous) <= mp.mpf("1e-30") * abs(value):
            return value
        previous = value
    raise ArithmeticError("the conditional integral does not settle")


# Points off the grid where the quadrature forms once failed: an exponent that turns inside the
# interval with a spread of 5 to 12 at rho just below 0.925; an exponent written as
# s h k - (h^2 + k^2) / 2, which cancels for h near k; a value that underflows at rho near -1
# (to 2.8e-324: the Owen's T evaluation gives 1.7e-18).
CASES = [("-5.728", "-2.849", "0.9249"), ("-4.207", "-1.356", "0.9212"),
         ("-4.459", "-4.411", "0.9237"), ("-2.561", "-1.939", "-0.9931")]


def one(case):
    xs, ys, rs = case
    # The arguments as the doubles the tests pass (near rho = +-1 the decimal and the double
    # differ by far more than the tolerance in 1 - rho^2).
    x, y, r = mp.mpf(float(xs)), mp.mpf(float(ys)), mp.mpf(float(rs))
    try:
        value = plackett(x, y, r)
    except ArithmeticError:
        try:
            value = conditional(x, y, r)
        except ArithmeticError as e:
            return f"error: {e} at x = {xs}, y = {ys}, rho = {rs}"
    return f"{xs},{ys},{rs},{mp.nstr(value, 25)}"


def sample_cases():
    """300 seeded random points: limits from normals of spread 1.5, 3 or 8, correlations uniform
    on (-1, 1) or within 1e-12 to 1e-1 of +-1."""
    random.seed(7)
    cases = []
    for _ in range(300):
        s = random.choice([1.5, 1.5, 3, 8])
        x, y = random.gauss(0, s), random.gauss(0, s)
        r = random.choice([random.uniform(-1, 1), random.uniform(-1, 1),
                           random.choice([-1, 1]) * (1 - 10 ** random.uniform(-12, -1))])
        cases.append((repr(round(x, 4)), repr(round(y, 4)), repr(round(r, 6) if abs(r) < 0.99 else r)))
    return cases


def write(out, cases):
    with Pool(4) as pool:
        rows = pool.map(one, cases, chunksize=8)
    failures = [row for row in rows if row.startswith("error")]
    if failures:
        raise SystemExit("\n".join(failures))
    with open(out, "w") as f:
        f.write("x,y,rho,value\n")
        f.write("\n".join(rows) + "\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/data"
    grid = [(repr(float(x)), repr(float(y)), r) for x in LIMITS for y in LIMITS if x <= y
            for r in CORRELATIONS]
    write(folder + "/bivariate_normal_mpmath.csv", grid)
    write(folder + "/bivariate_normal_mpmath_sample.csv", sample_cases())
    write(folder + "/bivariate_normal_mpmath_cases.csv", CASES)


if __name__ == "__main__":
    main()
