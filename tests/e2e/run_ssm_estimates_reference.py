# Reference values of tests/e2e/run_ssm_estimates_test.cpp: the maximum of the exact Gaussian
# likelihood of a bivariate VAR(1), of a VARMA(1,1) whose coefficient matrices are held at
# given values, over the innovation covariance (lower Cholesky factor), and of a VARMA(1,1)
# with every coefficient free, for examples/data/varma_pair.csv. The Kalman filter starts from the stationary covariance of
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

# VARMA(1,1), everything free: Phi, Theta (entries, Theta invertible) and the factor, from the
# VAR start and from random ones; the smallest minimum of all is the global one.
def minus_loglik_free(x):
    theta = x[4:8].reshape(2, 2)
    if np.max(np.abs(np.linalg.eigvals(theta))) >= 0.999:
        return 1e10
    return minus_loglik(x[:4].reshape(2, 2), theta, factor_of(x[8:]))


rng = np.random.default_rng(1)
starts = [np.r_[0.5, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 1]]
starts += [np.r_[rng.uniform(-0.6, 0.6, 8), 1, 0, 1] for _ in range(7)]
fits = [minimize(minus_loglik_free, x, method='BFGS', options={'gtol': 1e-8}) for x in starts
        if minus_loglik_free(x) < 1e9]
best = min(fits, key=lambda r: r.fun)
print('VARMA(1,1), all free', [round(r.fun, 6) for r in fits], best.fun, best.x)
# 62.67285170533498 [0.56363447 0.13993394 -0.21500226 0.43809442 -0.32931116 -0.0947352
#                    -0.2576258 -0.4502897 0.97245784 0.31035827 0.63234819]
# (every start ends there). Log likelihood with the constant:
print('log likelihood', -best.fun - len(y) * np.log(2 * np.pi))
# -283.21809967 (240 values)


# VMA(1): Theta and the factor free (Phi = 0), from the zero start and five random ones.
def minus_loglik_ma(x):
    theta = x[:4].reshape(2, 2)
    if np.max(np.abs(np.linalg.eigvals(theta))) >= 0.999:
        return 1e10
    return minus_loglik(np.zeros((2, 2)), theta, factor_of(x[4:]))


starts = [np.zeros(4)] + [rng.uniform(-0.6, 0.6, 4) for _ in range(5)]
fits = [minimize(minus_loglik_ma, np.r_[x, 1, 0, 1], method='BFGS', options={'gtol': 1e-8})
        for x in starts]
best = min(fits, key=lambda r: r.fun)
print('VMA(1)', [round(r.fun, 6) for r in fits], best.fun, best.x,
      -best.fun - len(y) * np.log(2 * np.pi))
# 86.47634355923773 [-0.77639323 -0.08508571 -0.10085655 -0.75687803 1.07761921 0.2384749
#                    0.69599333] (every start ends there), log likelihood -307.0215915283592


# Why a search over the factor-and-angle parameters of the coefficient matrices stopped at
# Theta = 0 when the factors could not go below 0. Per side: factors p0, p1 (s = (p0, p0 p1)),
# one angle each for the reflections U and V, and the matrix U W V' A with W = diag(s / c),
# A = U diag(c) U', c = sqrt(1 - s^2). At p0 = 0 the matrix is 0 whatever p1 and the angles
# are, so their derivatives vanish, and d Theta / d p0 = U diag(1, p1) V'.
def reflection(t):
    v = np.array([np.cos(t), np.sin(t)])
    return np.eye(2) - 2 * np.outer(v, v)


def coefficient(p0, p1, tu, tv):
    s = np.array([p0, p0 * p1])
    c = np.sqrt(1 - s**2)
    u, v = reflection(tu), reflection(tv)
    return u @ np.diag(s / c) @ v.T @ u @ np.diag(c) @ u.T


def minus_loglik_angles(x):
    return minus_loglik(coefficient(*x[0:4]), coefficient(*x[4:8]), factor_of(x[8:]))


# The derivative G of the objective with respect to Theta at the VAR(1) maximum (Theta = 0).
var = np.array([0.69077375, 0.24848711, -0.11357346, 0.69718566, 0.98099061, 0.34851473,
                0.68660442])
G = np.zeros((2, 2))
for i in range(2):
    for j in range(2):
        E = np.zeros((2, 2))
        E[i, j] = 1e-6
        G[i, j] = (minus_loglik(var[:4].reshape(2, 2), E, factor_of(var[4:]))
                   - minus_loglik(var[:4].reshape(2, 2), -E, factor_of(var[4:]))) / 2e-6
print('G', G)
# [[-3.0514 -12.5618] [24.9863 21.3741]]
# With p0 = 0 and the other parameters at the VAR(1) maximum, the whole gradient is 0 but for
# d/dp0 = <G, U diag(1, p1) V'>: where that is positive, a lower bound of 0 on p0 makes the
# point a stationary point of the bounded search, although the objective falls for p0 < 0.
# At the MA starts (p1 = 0.1, both angles 0.9 pi) it is 1.3636; at the angles where our search
# stopped (U 2.8628577134, V 2.6649747297) it is 8.756416 + 22.625313 p1.
pi = np.pi
for tu, tv in ((0.9 * pi, 0.9 * pi), (2.8628577134, 2.6649747297)):
    print('d/dp0', [(G * (reflection(tu) @ np.diag(d) @ reflection(tv).T)).sum()
                    for d in ([1, 0.1], [1, 0], [0, 1])])
# The stopping point in the block's own parameters (AR factors and angles, MA factors and
# angles, covariance factor), p1 of the MA side 0.1; the gradient there by central differences,
# used by tests/procs/statespace/ssm_objective_grad_test.cpp:
x = np.array([0.770401031, 0.858979, 3.376950023, 3.5014938609, 0.0, 0.1, 2.8628577134,
              2.6649747297, 0.9809906094, 0.3485147371, 0.6866044302])
print('objective', minus_loglik_angles(x))  # 73.33082705244583
print('gradient', [(minus_loglik_angles(x + h) - minus_loglik_angles(x - h)) / 2e-6
                   for h in 1e-6 * np.eye(11)])
# [5.86e-05, 7.37e-05, -6.25e-05, 5.30e-05, 11.018923594, 0, 0, 0, -5.1e-07, 4.9e-07, 1.7e-06]
