#!/usr/bin/python3
"""Reference values of orthonormal_basis_test.cpp from scipy.linalg (Householder QR and the
SVD's null space), independent of Gram-Schmidt.

Columns: X (6 x 4) -> Q, R of the thin QR with R's diagonal made positive (the Gram-Schmidt
convention). Dependent: the columns x0, x1, x0 + 2 x1, 0, x3 -> the coefficients q_i . x_j on
the kept columns (0, 1, 4) and the residual lengths. Complement: the projector N N' on the null
space of the rows of A (2 x 5).
"""
import numpy as np
from scipy.linalg import null_space, qr

X = np.array([[2, -1, 0, 3], [1, 3, -2, 0], [0, 1, 4, -1], [-1, 2, 1, 2], [3, 0, -1, 1],
              [1, -2, 2, 0]], dtype=float)


def positive_qr(a):
    q, r = qr(a, mode="economic")
    d = np.sign(np.diag(r))
    return q * d, d[:, None] * r


def show(name, m):
    print(f"// {name}")
    for row in np.atleast_2d(m):
        print("{" + ", ".join(f"{v:.17g}" for v in row) + "},")


q, r = positive_qr(X)
show("Q of X (rows of Q)", q)
show("R of X", r)

D = np.column_stack([X[:, 0], X[:, 1], X[:, 0] + 2 * X[:, 1], np.zeros(6), X[:, 3]])
qk, _ = positive_qr(D[:, [0, 1, 4]])
kept = [0, 1, 4]
lower = np.zeros((5, 5))
for j in range(5):
    earlier = [k for k in kept if k < j]
    for k in earlier:
        lower[j, k] = qk[:, kept.index(k)] @ D[:, j]
    if j in kept:
        residual = D[:, j] - sum(lower[j, k] * qk[:, kept.index(k)] for k in earlier)
        lower[j, j] = np.linalg.norm(residual)
show("Q of the kept columns 0, 1, 4 of the dependent set", qk)
show("lower(j, i) of the dependent set", lower)

A = np.array([[1, 2, 0, -1, 3], [0, 1, 1, 2, -1]], dtype=float)
n = null_space(A)
show("projector on the null space of A", n @ n.T)
