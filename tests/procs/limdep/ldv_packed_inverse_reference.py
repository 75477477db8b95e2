# Reference values for ldv_packed_inverse_test.cpp: the inverse of a lower-triangular matrix,
# and of the same matrix with row and column 2 deleted, by numpy.
# Run: /usr/bin/python3 tests/procs/limdep/ldv_packed_inverse_reference.py
import numpy as np

L = np.array([[1.5, 0, 0, 0, 0, 0],
              [-0.7, 2.25, 0, 0, 0, 0],
              [0.3, 1.1, 0.5, 0, 0, 0],
              [2.0, -0.4, 0.6, 3.1, 0, 0],
              [-1.2, 0.9, -2.2, 0.5, 1.25, 0],
              [0.4, 0.35, 1.7, -0.9, 0.15, 0.6]])


def packed(m):
    return [m[i, j] for i in range(m.shape[0]) for j in range(i + 1)]


np.set_printoptions(precision=17)
print("inverse", repr(packed(np.linalg.inv(L))))
keep = [0, 1, 3, 4, 5]
print("without 2", repr(packed(np.linalg.inv(L[np.ix_(keep, keep)]))))
print("leading 4", repr(packed(np.linalg.inv(L[:4, :4]))))
print("row 2 before -1/L(2,2)", repr(L[2, 0:2] @ np.linalg.inv(L[0:2, 0:2])))
