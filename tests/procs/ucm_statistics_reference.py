"""Stationary variance of the first element of a stochastic cycle of order n (Harvey and
Trimbur's higher-order cycle: psi_1,t = rho R(lambda) psi_1,t-1 + kappa_t, psi_j,t = rho
R(lambda) psi_j,t-1 + psi_j-1,t-1), by solving the discrete Lyapunov equation of its state
space form with scipy; disturbance variance 1 on the two elements of the first pair.
Run: /usr/bin/python3 tests/procs/ucm_statistics_reference.py"""
import numpy as np
from scipy.linalg import solve_discrete_lyapunov

rho, lam = 0.8, 0.5
R = rho * np.array([[np.cos(lam), np.sin(lam)], [-np.sin(lam), np.cos(lam)]])
for n in (1, 2, 3):
    T = np.zeros((2 * n, 2 * n))
    for j in range(n):
        T[2 * j:2 * j + 2, 2 * j:2 * j + 2] = R
        if j > 0:
            T[2 * j:2 * j + 2, 2 * j - 2:2 * j] = np.eye(2)
    Q = np.zeros((2 * n, 2 * n))
    Q[:2, :2] = np.eye(2)
    P = solve_discrete_lyapunov(T, Q)
    print(n, f"{P[2 * n - 2, 2 * n - 2]:.15g}")
