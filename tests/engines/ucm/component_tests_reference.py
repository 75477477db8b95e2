# Reference values for component_tests_test.cpp, computed with numpy and scipy:
#   /usr/bin/python3 tests/engines/ucm/component_tests_reference.py
# A 6-element state: a level (index 0), a cycle pair (1, 2) and a three-state block (3 .. 5)
# whose covariance has rank 2, the state lying in its column space so that any generalized
# inverse gives the same quadratic form.
import numpy as np
from scipy.stats import chi2

B = np.array([[1.0, 0.5], [0.2, 1.3], [1.2, 1.8]])  # the rank-2 block is B B'
full = np.zeros((6, 6))
A = np.array([[2.0, 0.3, -0.2], [0.3, 1.5, 0.4], [-0.2, 0.4, 0.9]])
full[:3, :3] = A
full[3:, 3:] = B @ B.T
full[0, 3] = full[3, 0] = 0.05  # cross terms outside the tested blocks do not matter
x = np.array([50.0, 3.0, 4.0, 0.0, 0.0, 0.0])
x[3:] = B @ np.array([0.7, -0.4])
print("packed P (lower, row by row):")
print(", ".join(repr(full[i, j]) for i in range(6) for j in range(i + 1)))
print("state:", ", ".join(repr(v) for v in x))
q = x[1:3] @ np.linalg.inv(full[1:3, 1:3]) @ x[1:3]
print("cycle: stat", repr(q), "p", repr(chi2.sf(q, 2)))
q = x[3:] @ np.linalg.pinv(full[3:, 3:]) @ x[3:]
print("rank-2 block: stat", repr(q), "p", repr(chi2.sf(q, 2)))
q = x[0:3] @ np.linalg.inv(full[0:3, 0:3]) @ x[0:3]
print("first three: stat", repr(q), "p", repr(chi2.sf(q, 3)))
q = x[0] ** 2 / full[0, 0]
print("level alone: stat", repr(q), "p", repr(chi2.sf(q, 1)))

# A trigonometric season of length 12: 11 states, pairs for harmonics 1 .. 5 and one state for
# the Nyquist harmonic 6. The covariance is block diagonal by harmonic; the pair of harmonic 3
# has rank 1 (its state in the column space).
blocks = [np.array([[1.0, 0.2], [0.2, 0.5]]), np.array([[2.0, -0.3], [-0.3, 1.0]]),
          np.outer([1.0, 2.0], [1.0, 2.0]), np.array([[0.4, 0.1], [0.1, 0.3]]),
          np.array([[3.0, 0.0], [0.0, 0.2]]), np.array([[0.25]])]
S = np.zeros((11, 11))
at = 0
for b in blocks:
    k = b.shape[0]
    S[at:at + k, at:at + k] = b
    at += k
xs = np.array([0.8, -0.6, 2.5, 1.0, 1.5, 3.0, 0.3, 0.2, -1.0, 0.4, 0.9])
print("season packed P:")
print(", ".join(repr(S[i, j]) for i in range(11) for j in range(i + 1)))
print("season state:", ", ".join(repr(v) for v in xs))
at = 0
for h, b in enumerate(blocks, start=1):
    k = b.shape[0]
    v = xs[at:at + k]
    q = v @ np.linalg.pinv(b) @ v
    df = np.linalg.matrix_rank(b)
    print("harmonic", h, "df", df, "stat", repr(q), "p", repr(chi2.sf(q, df)))
    at += k
