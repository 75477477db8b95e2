# Reference values for opt_start_correlation_test.cpp: the repair of correlation matrices that
# are not positive definite, by numpy. The off-diagonal elements are shrunk to diagonal
# dominance: a = min_i (2 r_ii - sum_j |r_ij|), element (i, j) times s_i s_j with
# s_i = sqrt(max(0, r_ii / (|a| + r_ii))); when the shrunk matrix is still not positive definite
# (an eigenvalue at or below 1e-8: it is only weakly dominant), the off-diagonal elements are
# further multiplied by 0.99. Prints each case's repaired matrix packed by rows (lower
# triangle) and the eigenvalues before and after.
# Run: /usr/bin/python3 tests/procs/limdep/opt_start_correlation_reference.py
import numpy as np

np.set_printoptions(precision=17)


def full(packed, d):
    m = np.zeros((d, d))
    k = 0
    for i in range(d):
        for j in range(i + 1):
            m[i, j] = m[j, i] = packed[k]
            k += 1
    return m


def packed(m):
    return [m[i, j] for i in range(m.shape[0]) for j in range(i + 1)]


def repair(m):
    if np.linalg.eigvalsh(m).min() > 1e-8:
        return m, False
    a = min(2 * m[i, i] - np.abs(m[i]).sum() for i in range(len(m)))
    s = np.sqrt(np.maximum(0, np.diag(m) / (abs(a) + np.diag(m))))
    r = m * np.outer(s, s)
    np.fill_diagonal(r, np.diag(m))
    if np.linalg.eigvalsh(r).min() <= 1e-8:
        r = r * 0.99
        np.fill_diagonal(r, np.diag(m))
    return r, True


cases = {
    # 0.9, 0.9, -0.9: shrunk to 0.5, 0.5, -0.5, which is singular.
    'three equations, singular after the shrink': (3, [1, 0.9, 1, 0.9, -0.9, 1]),
    # 0.9, 0.9, 0.3: shrunk to 0.5, 0.5, 1/6, positive definite.
    'three equations, definite after the shrink': (3, [1, 0.9, 1, 0.9, 0.3, 1]),
    'four equations': (4, [1, 0.8, 1, 0.6, 0.9, 1, -0.7, 0.2, 0.5, 1]),
    'already positive definite': (3, [1, 0.5, 1, 0.5, -0.4, 1]),
}
for name, (d, p) in cases.items():
    m = full(p, d)
    r, changed = repair(m)
    print(name, 'changed' if changed else 'unchanged')
    print('  eigenvalues before', np.linalg.eigvalsh(m))
    print('  repaired', repr(packed(r)))
    print('  eigenvalues after', np.linalg.eigvalsh(r))
