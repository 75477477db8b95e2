#!/usr/bin/python3
"""Reference values of esacf_large_sample_test.cpp: the ESACF table by the iterated
regressions of Tsay and Tiao (1984) themselves, not by their recursion.

The j-th iterated AR(m) regression fits z_t on z_{t-1}..z_{t-m} and the lagged residuals
e^(j-1)_{t-1}, .., e^(0)_{t-j} of the earlier iterations (iteration 0 is least squares); cell
(m, j) is the lag-(j+1) sample autocorrelation of z_t - sum phi^(j+1)_h z_{t-h} with its Bartlett
standard error, significant when the chi-square(1) tail of (r / se)^2 is below the level. The
triangle indicators and the vertex search follow the library's definitions.

The series are ARMA(1,1) from a portable generator (splitmix64 uniforms, Box-Muller normals)
that the test repeats bit for bit. Prints the table of seed 1 (phi 0.7, theta 0.5, n 200000),
and for twenty series of 500 values (phi 0.9, theta 0.4) how often each order is the first
tentative order, with the cell paired as above and with the iterate one lower (iterate j at lag
j + 1), which puts the first vertex at (2, 0); and, for order_tables_test.cpp, in how many of
twenty series of 500 values (phi 0.6, theta 0.5) with orders 0..4 (1, 1) is among the vertices.
Run: /usr/bin/python3 tests/diagnose/esacf_reference.py
"""
import numpy as np
from scipy.stats import chi2

MASK = (1 << 64) - 1


def uniforms(seed, count):
    out = np.empty(count)
    s = seed & MASK
    for i in range(count):
        s = (s + 0x9E3779B97F4A7C15) & MASK
        z = s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        z ^= z >> 31
        out[i] = ((z >> 11) + 0.5) / 2.0**53
    return out


def arma11(seed, n, phi, theta, burn=200):
    u = uniforms(seed, 2 * (n + burn))
    e = np.sqrt(-2 * np.log(u[0::2])) * np.cos(2 * np.pi * u[1::2])
    y = np.empty(n + burn)
    prev = shock = 0.0
    for t in range(n + burn):
        prev = phi * prev + e[t] + theta * shock
        shock = e[t]
        y[t] = prev
    return y[burn:]


def autocorrelation(w, lag):
    w = w - w.mean()
    n = len(w)
    r = np.array([w[:n - i] @ w[i:] for i in range(lag + 1)]) / (w @ w)
    se = np.sqrt((1 + 2 * np.sum(r[1:lag] ** 2)) / n)
    return r[lag], se


def iterated_ar(z, m, last):
    """phi^(j) of AR(m), lag 1 first, for j = 0..last by the iterated regressions."""
    n = len(z)
    residuals, phis = [], []
    for j in range(last + 1):
        start = m + j
        cols = [z[start - h:n - h] for h in range(1, m + 1)]
        cols += [residuals[j - i][start - i:n - i] for i in range(1, j + 1)]
        x = np.stack(cols, 1)
        b, *_ = np.linalg.lstsq(x, z[start:], rcond=None)
        phis.append(b[:m])
        e = np.zeros(n)
        e[start:] = z[start:] - x @ b
        residuals.append(e)
    return phis


def esacf(z, pmax, qmax, shift=1):
    z = z - z.mean()
    values = np.zeros((pmax + 1, qmax + 1))
    errors = np.zeros_like(values)
    for m in range(pmax + 1):
        phis = iterated_ar(z, m, qmax + 1) if m > 0 else None
        for j in range(qmax + 1):
            w = z
            if m > 0:
                phi = phis[j + shift]
                w = z[m:] - sum(phi[h - 1] * z[m - h:len(z) - h] for h in range(1, m + 1))
            values[m, j], errors[m, j] = autocorrelation(w, j + 1)
    return values, errors


def vertices(values, errors, level):
    sig = chi2.sf((values / errors) ** 2, 1) < level
    rows, cols = sig.shape
    size, col = [-999] * rows, [-999] * rows
    for r in range(rows):
        for c in range(cols):
            if sig[r, c]:
                continue
            tri = [(r + d, cc) for d in range(rows - r) for cc in range(c + d, cols)]
            if not any(sig[i, k] for i, k in tri):
                col[r], size[r] = c, len(tri)
                break
        if r > 0 and col[r] != -999 and col[r - 1] == col[r] - 1:
            size[r] = -999
    found = []
    while True:
        best = max(range(rows), key=lambda r: (size[r], -r))
        if size[best] == -999:
            return found
        found.append((best, col[best]))
        size[best] = -999


if __name__ == "__main__":
    v, _ = esacf(arma11(1, 200000, 0.7, 0.5), 3, 3)
    print("seed 1, phi 0.7, theta 0.5, n 200000:")
    for row in v:
        print("  {" + ", ".join(f"{x:.6f}" for x in row) + "},")
    for shift, name in ((1, "iterate j+1"), (0, "iterate j")):
        counts = {}
        for seed in range(1, 21):
            found = vertices(*esacf(arma11(seed, 500, 0.9, 0.4), 3, 3, shift), 0.05)
            f = found[0] if found else None
            counts[f] = counts.get(f, 0) + 1
        print(f"first tentative orders, {name} at lag j+1:", counts)
    among = sum((1, 1) in vertices(*esacf(arma11(seed, 500, 0.6, 0.5), 4, 4), 0.05)
                for seed in range(1, 21))
    print("phi 0.6, theta 0.5, orders 0..4: (1, 1) among the vertices of", among, "of 20 series")
