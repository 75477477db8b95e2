#!/usr/bin/python3
# Reference values of the near-singular and upper-tail cases of ldv_mvn_test.cpp: probabilities
# of three limited standard normal components at a nearly singular correlation matrix (truncation
# regions like those of examples/data/truncated_trivariate.csv at the false maximum, _Rho 0.9972,
# -0.6069, -0.5901, that the sampler in equation order found), by
# scipy.stats.multivariate_normal.cdf, and one upper-tail conditional probability.
# Run: /usr/bin/python3 ldv_mvn_reference.py
import numpy as np
from scipy.stats import multivariate_normal, norm

r12, r13, r23 = 0.9972213464, -0.606936769, -0.590056739
R = np.array([[1, r12, r13], [r12, 1, r23], [r13, r23, 1]])
print('cholesky (packed by rows)', repr(np.linalg.cholesky(R)[np.tril_indices(3)]))
# z1 above a1, z2 below b2, z3 above a3: as an orthant u < c with u = (-z1, z2, -z3).
q = np.diag([-1.0, 1.0, -1.0])
for a1, b2, a3 in [(-3.9, -3.62, -1.2), (-3.5, -3.4, 0.3)]:
    p = multivariate_normal.cdf([-a1, b2, -a3], mean=np.zeros(3), cov=q @ R @ q, abseps=1e-14,
                                releps=1e-10, maxpts=10**7)
    print(f'a1 {a1}  b2 {b2}  a3 {a3}:  P = {p!r}')
# A value z1 = 0.5 and z2 above 6 with correlation 0.3: P = 1 - Phi((6 - 0.15) / sqrt(0.91)).
print('upper tail', repr(norm.sf((6 - 0.3 * 0.5) / np.sqrt(1 - 0.09))),
      'value term', repr(0.5 ** 2 / 2 + 0.5 * np.log(2 * np.pi)))
