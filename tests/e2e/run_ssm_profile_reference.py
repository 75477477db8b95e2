# Reference values of tests/e2e/run_ssm_profile_test.cpp: the diffuse and the profile log
# likelihood of the Nile local level model by an augmented (de Jong 1991) Kalman filter written
# here, independent of the procedure's filter.
#     /usr/bin/python3 tests/e2e/run_ssm_profile_reference.py
# The model of the procedure: y_t = mu_t + e_t, mu_(t+1) = mu_t + eta_t, mu_1 = delta + u with
# delta diffuse and u ~ N(0, 1) (the listing's initial covariance of the level, 1). The filter
# carries the state's dependence on delta in A (a_t + A_t delta), with innovations e_t + E_t delta,
# E_t = -A_t, and accumulates q = sum e^2/F, s = sum E e/F, S = sum E^2/F. Then
#   diffuse: -0.5 ((N - d) log 2 pi + sum log F + log det S + q - s'S^-1 s)  (delta integrated out)
#   profile: -0.5 (N log 2 pi + sum log F + q - s'S^-1 s)               (delta concentrated out)
# the second being the maximum over a fixed delta of the Gaussian likelihood of y given delta.
import math

import numpy as np

y0 = np.loadtxt('examples/data/nile.csv', delimiter=',', skiprows=1, usecols=1)


def likelihoods(y, level, noise, initial=1.0):
    a, A, P = 0.0, 1.0, initial
    logdet = q = s = S = 0.0
    for v in y:
        F = P + noise
        e, E = v - a, -A
        logdet += math.log(F)
        q += e * e / F
        s += E * e / F
        S += E * E / F
        K = P / F
        a, A, P = a + K * e, A - K * A, P * (1 - K) + level
    n, quad = len(y), q - s * s / S
    diffuse = -0.5 * ((n - 1) * math.log(2 * math.pi) + logdet + math.log(S) + quad)
    profile = -0.5 * (n * math.log(2 * math.pi) + logdet + quad)
    return diffuse, profile


# The variances fixed at 1469.1 and 15099 (Durbin and Koopman's estimates).
print(likelihoods(y0, 1469.1, 15099.0))
# (-632.5456251157, -637.6157161271)
# With log det S the profile would be the diffuse likelihood with N log 2 pi, -633.4645637: the
# term that the two likelihoods differ by, not a constant.
# The flow in thousands, the variances with it (the unit initial variance stays 1):
print(likelihoods(y0 / 1000, 1469.1e-6, 15099e-6))
# (51.3221475036, 50.4011969451)
