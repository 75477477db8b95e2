# "Diffuse Part of Log Likelihood" of a UCM model whose first d observations identify its d
# diffuse elements: -log |det X_d|, X_d the loadings of those observations on the initial
# state (docs/reference/ucm.md). Rows t = 0 .. d-1: level 1, slope t, and each harmonic j of a
# trigonometric season of length s its cos and sin of 2 pi j t / s (only the cos at j = s/2).
# Run: /usr/bin/python3 tests/docs/diffuse_part.py
# Prints: quarterly -3.465736 (fiscal_quarters_ucm), monthly -13.928611 (airline_ucm)
import numpy as np


def diffuse_part(season):
    harmonics = range(1, season // 2 + 1)
    d = 2 + season - 1

    def row(t):
        out = [1.0, float(t)]
        for j in harmonics:
            w = 2 * np.pi * j / season
            out.append(np.cos(w * t))
            if 2 * j != season:
                out.append(np.sin(w * t))
        return out

    x = np.array([row(t) for t in range(d)])
    return -np.log(abs(np.linalg.det(x)))


print('quarterly %.6f (fiscal_quarters_ucm), monthly %.6f (airline_ucm)' %
      (diffuse_part(4), diffuse_part(12)))
