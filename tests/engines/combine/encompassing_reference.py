#!/usr/bin/env python3
# Reference p-values of the forecast-encompassing tests in combination_object_test.cpp, in plain
# Python (no numpy needed): the statistics in closed form and the Student t tails by the
# regularized incomplete beta function I_x(df/2, 1/2) (continued fraction, Numerical Recipes
# 6.4), P(|T| > t) = I_{df/(df+t^2)}(df/2, 1/2). Checked: t = 2.228138851986274 with 10 degrees
# of freedom gives 0.05 two-sided.
import math


def betacf(a, b, x):
    tiny = 1e-300
    qab, qap, qam = a + b, a + 1, a - 1
    c, d = 1.0, 1 - qab * x / qap
    d = 1 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        for aa in (m * (b - m) * x / ((qam + m2) * (a + m2)),
                   -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))):
            d = 1 + aa * d
            d = 1 / (d if abs(d) > tiny else tiny)
            c = 1 + aa / c
            c = c if abs(c) > tiny else tiny
            h *= d * c
        if abs(d * c - 1) < 1e-17:
            break
    return h


def ibeta(a, b, x):
    if x <= 0 or x >= 1:
        return max(0.0, min(1.0, x))
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) +
                     b * math.log(1 - x))
    if x < (a + 1) / (a + b + 2):
        return front * betacf(a, b, x) / a
    return 1 - front * betacf(b, a, 1 - x) / b


def two_sided(t, df):
    return ibeta(df / 2, 0.5, df / (df + t * t))


def upper(t, df):
    return two_sided(t, df) / 2 if t > 0 else 1 - two_sided(t, df) / 2


def errors(y, f):
    return [a - b for a, b in zip(y, f)]


def hln(y, fi, fj):  # d = e_i (e_i - e_j); mean / sqrt(var / n), upper tail, n - 1
    n = len(y)
    d = [a * (a - b) for a, b in zip(errors(y, fi), errors(y, fj))]
    m = sum(d) / n
    v = sum((x - m) ** 2 for x in d) / (n - 1)
    return upper(m / math.sqrt(v / n), n - 1)


def ols(y, fi, fj):  # e_i = lambda (e_i - e_j) + u; t of lambda, upper tail, n - 1
    n = len(y)
    ei = errors(y, fi)
    x = [a - b for a, b in zip(ei, errors(y, fj))]
    sxx = sum(a * a for a in x)
    lam = sum(a * b for a, b in zip(x, ei)) / sxx
    sse = sum((b - lam * a) ** 2 for a, b in zip(x, ei))
    return upper(lam / math.sqrt(sse / (n - 1) / sxx), n - 1)


def dsep(y, fi, fj):  # y = a f_i + b f_j; t of b, two-sided, n - 2
    n = len(y)
    a11 = sum(a * a for a in fi)
    a12 = sum(a * b for a, b in zip(fi, fj))
    a22 = sum(b * b for b in fj)
    b1 = sum(a * c for a, c in zip(fi, y))
    b2 = sum(b * c for b, c in zip(fj, y))
    det = a11 * a22 - a12 * a12
    ca, cb = (a22 * b1 - a12 * b2) / det, (a11 * b2 - a12 * b1) / det
    sse = sum((c - ca * a - cb * b) ** 2 for a, b, c in zip(fi, fj, y))
    return two_sided(cb / math.sqrt(sse / (n - 2) * a11 / det), n - 2)


y = [10.0, 12.0, 11.5, 13.0, 14.2, 13.8, 15.1, 16.0]
A = [9.6, 11.8, 11.9, 12.5, 13.9, 14.2, 14.8, 16.3]
B = [10.5, 12.6, 11.0, 13.4, 14.9, 13.1, 15.9, 15.2]
C = [11.0, 11.2, 12.1, 12.2, 13.1, 14.5, 14.0, 16.9]
copy = [9.9, 11.6, 12.15, 12.2, 14.1, 13.95, 15.1, 16.1]
X = [10.7, 10.6, 11.8, 12.9, 14.7, 13.5, 15.5, 15.3]
print("check", two_sided(2.228138851986274, 10))
for name, f in (("HLN", hln), ("OLS", ols), ("DSEP", dsep)):
    print(name, [repr(p) for p in (f(y, A, B), f(y, B, A), f(y, A, C), f(y, C, A),
                                   f(y[:3], A[:3], C[:3]), f(y[:3], C[:3], A[:3]))])
print("RMSE", [math.sqrt(sum(e * e for e in errors(y, f)) / len(y)) for f in (A, copy, X)])
print("HLN a/copy, a/x, copy/x", hln(y, A, copy), hln(y, A, X), hln(y, copy, X))
print("a/c and c/a by HLN, OLS, DSEP", [(f(y, A, C), f(y, C, A)) for f in (hln, ols, dsep)])
