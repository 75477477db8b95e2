"""Evaluates the trivariate probit of cli_bench.cpp's trivariateProbitRun with scipy at our
estimates, times it, and checks our simulated log likelihood against it within its Monte Carlo
error.

    /usr/bin/python3 bench/limdep_trivariate_scipy.py DATA.csv LISTING.txt [ROWS]

DATA.csv is one of the files of bench/make_limdep_panels.py (y1 on x1 x2, y2 on x2 d, y3 on x1
x3, each with an intercept); LISTING.txt is the output of `tidemark run` on the model (its
Parameter Estimates table and its Log Likelihood); ROWS (default all) evaluates only the first
rows, to time scipy on a part when the whole takes too long.

scipy: log P(Q_i (X_i b) > -e_i) summed, each probability by multivariate_normal.cdf (Genz's
quasi-Monte Carlo, absolute error 1e-5 per probability by default) of the signed limits with the
signed correlations; one call per observation, as the function takes one correlation matrix.
A second exact value, by Gauss-Legendre quadrature (96 nodes) over the first component of
bivariate normal probabilities by Owen's T function, checks scipy's.

Ours simulates each probability by the sequential conditional sampler (GHK) on R antithetic
pairs of pseudo-random draws (NDRAW=, the listing's "Number of Draws"). Its log of a mean of R
pair values has, per observation, variance about v_i / (R p_i^2) and bias about
-v_i / (2 R p_i^2), with v_i the variance of one pair value: the script draws R pairs per
observation with numpy (its own draws, not ours) to estimate v_i, and reports the expected bias
and standard deviation of our sum. The check: |ours - exact - bias| <= 3 standard deviations.
"""
import re
import sys
import time

import numpy as np
from scipy.special import owens_t
from scipy.stats import multivariate_normal, norm

EQUATIONS = (("y1", ("x1", "x2")), ("y2", ("x2", "d")), ("y3", ("x1", "x3")))
PAIRS = (("y1", "y2"), ("y1", "y3"), ("y2", "y3"))


def read_listing(path):
    text = open(path).read()
    values = {}
    for line in text[text.index("Parameter Estimates"):].splitlines():
        words = line.split()
        if len(words) >= 3 and re.fullmatch(r"[-+]?[0-9.]+(e[-+]?[0-9]+)?", words[1]):
            values.setdefault(words[0], float(words[1]))
    loglik = float(re.search(r"Log Likelihood\s+(-?[0-9.]+)", text).group(1))
    draws = int(re.search(r"Number of Draws\s+([0-9]+)", text).group(1))
    return values, loglik, draws


def signed_problem(data, values):
    n = len(data["y1"])
    limits = np.empty((n, 3))
    signs = np.empty((n, 3))
    for k, (y, xs) in enumerate(EQUATIONS):
        xb = values[y + ".Intercept"] + sum(values[y + "." + x] * data[x] for x in xs)
        signs[:, k] = np.where(data[y] == 1, 1.0, -1.0)
        limits[:, k] = signs[:, k] * xb
    rho = [values["_Rho.%s.%s" % pair] for pair in PAIRS]
    r12 = signs[:, 0] * signs[:, 1] * rho[0]
    r13 = signs[:, 0] * signs[:, 2] * rho[1]
    r23 = signs[:, 1] * signs[:, 2] * rho[2]
    return limits, r12, r13, r23


def scipy_loglik(limits, r12, r13, r23):
    total = 0.0
    for i in range(len(limits)):
        c = np.array([[1, r12[i], r13[i]], [r12[i], 1, r23[i]], [r13[i], r23[i], 1]])
        total += np.log(multivariate_normal.cdf(limits[i], mean=np.zeros(3), cov=c))
    return total


def phi2(a, b, r):
    """Bivariate standard normal distribution function by Owen's T function (vectorised)."""
    a, b, r = np.broadcast_arrays(np.asarray(a, float), np.asarray(b, float), np.asarray(r, float))
    s = np.sqrt(1 - r * r)
    with np.errstate(divide="ignore", invalid="ignore"):
        ta = owens_t(a, np.where(a != 0, (b - r * a) / (a * s), np.sign(b - r * a) * 1e300))
        tb = owens_t(b, np.where(b != 0, (a - r * b) / (b * s), np.sign(a - r * b) * 1e300))
    half = np.where((a * b < 0) | ((a * b == 0) & (a + b < 0)), 0.5, 0.0)
    return 0.5 * norm.cdf(a) + 0.5 * norm.cdf(b) - ta - tb - half


def quadrature_probabilities(limits, r12, r13, r23, chunk=5000):
    nodes, weights = np.polynomial.legendre.leggauss(96)
    nodes, weights = (nodes + 1) / 2, weights / 2
    out = np.empty(len(limits))
    for s in range(0, len(limits), chunk):
        a, q12, q13, q23 = limits[s:s + chunk], r12[s:s + chunk], r13[s:s + chunk], r23[s:s + chunk]
        s2, s3 = np.sqrt(1 - q12 ** 2), np.sqrt(1 - q13 ** 2)
        r231 = (q23 - q12 * q13) / (s2 * s3)
        width = np.maximum(a[:, 0] + 10.0, 0.0)  # phi(t) is below 1e-22 under -10
        t = -10.0 + np.outer(width, nodes)
        inner = phi2((a[:, [1]] - q12[:, None] * t) / s2[:, None],
                     (a[:, [2]] - q13[:, None] * t) / s3[:, None], r231[:, None])
        out[s:s + chunk] = width * ((norm.pdf(t) * inner) @ weights)
    return out


def ghk_pair_variance(limits, r12, r13, r23, pairs, rng, chunk=5000):
    """Per observation: the mean and variance of one antithetic pair value of the sampler."""
    means = np.empty(len(limits))
    variances = np.empty(len(limits))
    for s in range(0, len(limits), chunk):
        a = limits[s:s + chunk]
        m = len(a)
        c = np.zeros((m, 3, 3))
        c[:, 0, 0] = c[:, 1, 1] = c[:, 2, 2] = 1
        c[:, 1, 0] = c[:, 0, 1] = r12[s:s + chunk]
        c[:, 2, 0] = c[:, 0, 2] = r13[s:s + chunk]
        c[:, 2, 1] = c[:, 1, 2] = r23[s:s + chunk]
        L = np.linalg.cholesky(c)
        u = rng.random((m, pairs, 2))

        def product(u):
            p1 = norm.cdf(a[:, 0] / L[:, 0, 0])[:, None]
            w1 = norm.ppf(u[..., 0] * p1)
            p2 = norm.cdf((a[:, [1]] - L[:, 1, [0]] * w1) / L[:, 1, [1]])
            w2 = norm.ppf(u[..., 1] * p2)
            p3 = norm.cdf((a[:, [2]] - L[:, 2, [0]] * w1 - L[:, 2, [1]] * w2) / L[:, 2, [2]])
            return p1 * p2 * p3

        value = 0.5 * (product(u) + product(1 - u))
        means[s:s + chunk] = value.mean(axis=1)
        variances[s:s + chunk] = value.var(axis=1, ddof=1)
    return means, variances


def main(path, listing, rows):
    columns = np.genfromtxt(path, delimiter=",", names=True)
    data = {name: columns[name][:rows] for name in columns.dtype.names}
    values, ours, draws = read_listing(listing)
    limits, r12, r13, r23 = signed_problem(data, values)
    n = len(limits)
    start = time.perf_counter()
    scipy_value = scipy_loglik(limits, r12, r13, r23)
    elapsed = time.perf_counter() - start
    exact = np.log(quadrature_probabilities(limits, r12, r13, r23)).sum()
    print("observations %d, draws %d" % (n, draws))
    print("scipy multivariate_normal.cdf: log likelihood %.4f in %.2f s (%.3f ms a call)"
          % (scipy_value, elapsed, 1e3 * elapsed / n))
    print("quadrature: log likelihood %.4f (scipy - quadrature %.2e)"
          % (exact, scipy_value - exact))
    p = quadrature_probabilities(limits, r12, r13, r23)
    means, v = ghk_pair_variance(limits, r12, r13, r23, draws, np.random.default_rng(7))
    relative = v / (draws * p ** 2)
    bias, sd = -0.5 * relative.sum(), np.sqrt(relative.sum())
    print("numpy sampler check: mean of its probabilities - exact %.2e (relative)"
          % np.mean(means / p - 1))
    print("our simulated sum: expected bias %.4f, standard deviation %.4f" % (bias, sd))
    gap = ours - exact
    print("ours %.4f; ours - exact %.4f; (ours - exact - bias) / sd = %.2f"
          % (ours, gap, (gap - bias) / sd))
    print("ours - scipy %.4f; (ours - scipy - bias) / sd = %.2f"
          % (ours - scipy_value, (ours - scipy_value - bias) / sd))
    if rows is None and abs(gap - bias) > 3 * sd:
        sys.exit("ours differs from the exact log likelihood by more than its Monte Carlo error")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else None)
