"""Whether the data of run_drav_separation_test.cpp are separated, decided by scipy's linear
programming, independently of the procedure's own test.

Rows i = 0 .. 119: x = (i - 60) / 20, z = cos(1.3 i), e = 0.8 sin(1.7 i), l = x + e + 0.5 z.
A cumulative model of K ordered levels has P(y <= j) = F(mu_j - x'b) with free thresholds
mu_1 .. mu_{K-1} and no intercept (the same model as an intercept with mu_1 = 0); without an
intercept (NOINT) mu_1 is held at 0. The likelihood has no maximum exactly when some direction
d = (db, dmu) has, for every observation of level j, dmu_j - x'db >= 0 (j < K) and
x'db - dmu_{j-1} >= 0 (j > 1), with at least one of them positive. That is decided here in the
primal form: max sum(A d) subject to 0 <= A d <= 1, d free; separated when the maximum is
positive. The procedure solves the dual (Stiemke's alternative) with its own simplex code.

Prints one line per case: its name and True (separated) or False.
"""
import numpy as np
from scipy.optimize import linprog

i = np.arange(120)
x = (i - 60) / 20.0
z = np.cos(1.3 * i)
e = 0.8 * np.sin(1.7 * i)
latent = x + e + 0.5 * z


def cases():
    binary = (latent > 0).astype(int)
    dummy = ((binary == 1) & (i % 7 == 0)).astype(float)  # 1 only where y = 1
    ordinal = np.where(latent < -0.7, 0, np.where(latent < 0.8, 1, 2))
    top = ((ordinal == 2) & (i % 5 == 0)).astype(float)  # 1 only at the top level
    cut = np.where(x < -1, 0, np.where(latent < 0.8, 1, 2))  # level 1 exactly where x < -1
    exact = np.where(x < -1, 0, np.where(x < 1, 1, 2))
    # name, levels (0-based), regressors, intercept (free first threshold)
    yield "binary, overlapping", binary, [x, z], True
    yield "binary, a dummy only where y = 1", binary, [x, z, dummy], True
    yield "binary, y = 1 exactly where x >= 0", (x + 0.01 > 0).astype(int), [x, z], True
    yield "binary, y = 1 exactly where x > 1", (x > 1).astype(int), [x, z], True
    yield "binary, y = 1 exactly where x > 1, no intercept", (x > 1).astype(int), [x], False
    yield "ordered, overlapping", ordinal, [x, z], True
    yield "ordered, a dummy only at the top level", ordinal, [x, z, top], True
    yield "ordered, the lowest level exactly where x < -1", cut, [x, z], True
    yield "ordered, every level by x", exact, [x, z], True


def separated(y, regressors, intercept):
    levels = int(y.max()) + 1
    X = np.column_stack(regressors)
    p = X.shape[1]
    free = list(range(levels - 1)) if intercept else list(range(1, levels - 1))
    width = p + len(free)
    rows = []
    for xi, yi in zip(X, y):
        for j, sign in ((yi, 1.0), (yi - 1, -1.0)):  # the upper, then the lower threshold
            if j < 0 or j >= levels - 1:
                continue
            row = np.zeros(width)
            row[:p] = -sign * xi
            if j in free:
                row[p + free.index(j)] = sign
            rows.append(row)
    A = np.array(rows)
    res = linprog(-A.sum(axis=0), A_ub=np.vstack([A, -A]),
                  b_ub=np.concatenate([np.ones(len(A)), np.zeros(len(A))]),
                  bounds=[(None, None)] * width, method="highs")
    assert res.status == 0, res.message
    return -res.fun > 1e-7


for name, y, regressors, intercept in cases():
    print(f"{name}: {separated(y, regressors, intercept)}")
