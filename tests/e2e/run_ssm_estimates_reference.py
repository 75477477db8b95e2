# Reference values of tests/e2e/run_ssm_estimates_test.cpp: the maximum of the exact Gaussian
# likelihood of a bivariate VAR(1), and of a VARMA(1,1) whose coefficient matrices are held at
# given values, over the innovation covariance (lower Cholesky factor), for
# examples/data/varma_pair.csv. The Kalman filter starts from the stationary covariance of
# the state [y_t; Phi y_t - Theta e_t] (moving average written as e_t - Theta e_(t-1)).
#     /usr/bin/python3 tests/e2e/run_ssm_estimates_reference.py
import numpy as np
import pandas as pd
from scipy.linalg import solve_discrete_lyapunov
from scipy.optimize import minimize

y = pd.read_csv('examples/data/varma_pair.csv')[['y1', 'y2']].values


def minus_loglik(phi, theta, factor):
    """Minus the log likelihood without its constant (N/2) ln 2 pi."""
    if np.max(np.abs(np.linalg.eigvals(phi))) >= 0.999:
        return 1e10  # outside the stationary region
    sigma = factor @ factor.T
    T = np.block([[np.zeros((2, 2)), np.eye(2)], [np.zeros((2, 2)), phi]])
    R = np.vstack([np.eye(2), phi - theta])
    Q = R @ sigma @ R.T
    P = solve_discrete_lyapunov(T, Q)
    a = np.zeros(4)
    Z = np.hstack([np.eye(2), np.zeros((2, 2))])
    total = 0.0
    for t in range(len(y)):
        F = Z @ P @ Z.T
        v = y[t] - Z @ a
        Fi = np.linalg.inv(F)
        total += np.log(np.linalg.det(F)) + v @ Fi @ v
        K = P @ Z.T @ Fi
        a = T @ (a + K @ v)
        P = T @ (P - K @ F @ K.T) @ T.T + Q
    return 0.5 * total


def factor_of(x):
    return np.array([[x[0], 0.0], [x[1], x[2]]])


phi = np.array([[0.6, 0.2], [-0.1, 0.4]])
theta = np.array([[0.3, 0.0], [0.2, 0.25]])
# VAR(1): Phi and the factor free.
r = minimize(lambda x: minus_loglik(x[:4].reshape(2, 2), np.zeros((2, 2)), factor_of(x[4:])),
             [0.5, 0, 0, 0.5, 1, 0, 1], method='BFGS', options={'gtol': 1e-9})
print('VAR(1)', r.fun, r.x)
# 73.33082705243409 [0.69077375 0.24848711 -0.11357346 0.69718565 0.98099061 0.34851473 0.68660443]
# VARMA(1,1) with Phi and Theta given: the factor free.
r = minimize(lambda x: minus_loglik(phi, theta, factor_of(x)), [1, 0.3, 0.6], method='BFGS',
             options={'gtol': 1e-9})
print('VARMA(1,1), given coefficients', r.fun, r.x)
# 112.46489160223021 [1.09493123 0.54081484 0.85576709]
