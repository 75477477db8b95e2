# Reference values of tests/e2e/run_ssm_stored_arma_trend_test.cpp: an AR(p) state observed with
# white noise, y_t = x_t + e_t, x_t = phi_1 x_(t-1) + ... + phi_p x_(t-p) + w_t, on LakeHuron's
# centred levels (examples/data/lakehuron.csv) and on ten times them. The exact Gaussian
# likelihood starts the AR state from its stationary distribution: statsmodels' SARIMAX
# (order (p, 0, 0) with measurement error). Partial autocorrelations r map to coefficients by
# Durbin-Levinson. With the noise variance at 0 the AR(1) likelihood has a closed form:
#     sigma2(phi) = ((1 - phi^2) y_1^2 + sum (y_t - phi y_(t-1))^2) / n,
#     log L = -n/2 (log 2 pi + log sigma2 + 1) + 1/2 log (1 - phi^2),
# maximised over phi by scipy; statsmodels' fits end there, with the noise variance at 0.
#     /usr/bin/python3 tests/e2e/run_ssm_stored_arma_trend_reference.py
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize_scalar

warnings.simplefilter('ignore')
y = pd.read_csv('examples/data/lakehuron.csv')['centred'].to_numpy()
n = len(y)


def coefficients(pacf):
    """Durbin-Levinson: the AR coefficients of partial autocorrelations."""
    phi = []
    for k, r in enumerate(pacf):
        phi = [phi[j] - r * phi[k - 1 - j] for j in range(k)] + [r]
    return phi


def loglike(data, variance, pacf, noise):
    model = sm.tsa.SARIMAX(data, order=(len(pacf), 0, 0), measurement_error=True)
    return model.loglike(coefficients(pacf) + [noise, variance])


print('fixed points (variance, pacf, noise):')
for scale, variance, pacf, noise in [(1, 0.509676606, [0.837419157], 1.1e-8),
                                     (1, 0.4, [0.7], 0.2),
                                     (10, 40.0, [0.7], 20.0),
                                     (1, 0.4, [0.7, -0.3], 0.2)]:
    print(scale, variance, pacf, noise, repr(loglike(scale * y, variance, pacf, noise)))


def closed(data, phi):
    s2 = ((1 - phi * phi) * data[0] ** 2 + np.sum((data[1:] - phi * data[:-1]) ** 2)) / n
    return s2, -n / 2 * (np.log(2 * np.pi) + np.log(s2) + 1) + 0.5 * np.log(1 - phi * phi)



def two_series(v1, v2, p1, p2, noise):
    """y_t = a_t x1_t + b_t x2_t + e_t, two independent AR(1) states, a_t the indicator of the
    even-numbered years (from 0) and b_t = 1 - a_t: a Kalman filter from the stationary start."""
    a = (np.arange(n) % 2 == 0).astype(float)
    Z = np.column_stack([a, 1 - a])
    T, Q = np.diag([p1, p2]), np.diag([v1, v2])
    P, x, total = np.diag([v1 / (1 - p1 * p1), v2 / (1 - p2 * p2)]), np.zeros(2), 0.0
    for t in range(n):
        z = Z[t]
        F = z @ P @ z + noise
        v = y[t] - z @ x
        total -= 0.5 * (np.log(2 * np.pi) + np.log(F) + v * v / F)
        K = P @ z / F
        x, P = T @ (x + K * v), T @ (P - np.outer(K, z @ P)) @ T.T + Q
    return total


print('two series (CROSS=):', repr(two_series(0.4, 0.6, 0.7, 0.5, 0.2)),
      'shared:', repr(two_series(0.4, 0.4, 0.7, 0.7, 0.2)))

print('AR(1) with phi = 0.8 given, noise at 0 (variance, log L):')
for scale in (1, 10):
    s2, ll = closed(scale * y, 0.8)
    model = sm.tsa.SARIMAX(scale * y, order=(1, 0, 0), measurement_error=True)
    fit = model.fit_constrained({'ar.L1': 0.8}, start_params=[0.1 * scale**2, 0.5 * scale**2],
                                disp=0, method='nm', maxiter=5000)
    print(scale, repr(s2), repr(ll), 'statsmodels', fit.params[1:], fit.llf)

print('AR(1), everything estimated, noise at 0 (phi, variance, log L):')
for scale in (1, 10):
    best = minimize_scalar(lambda p: -closed(scale * y, p)[1], bounds=(-0.99, 0.99),
                           method='bounded', options={'xatol': 1e-12})
    s2, ll = closed(scale * y, best.x)
    model = sm.tsa.SARIMAX(scale * y, order=(1, 0, 0), measurement_error=True)
    fit = model.fit(disp=0, method='bfgs', maxiter=1000)
    print(scale, repr(best.x), repr(s2), repr(ll), 'statsmodels', fit.params, fit.llf)

print('AR(2), everything estimated (pacf, variance, log L):')
model = sm.tsa.SARIMAX(y, order=(2, 0, 0), measurement_error=True)
fit = model.fit(start_params=[0.5, 0, 0.1, 0.5], disp=0, method='nm', maxiter=20000)
fit = model.fit(start_params=fit.params, disp=0, method='bfgs')
phi1, phi2 = fit.params[:2]
print([phi1 / (1 - phi2), phi2], fit.params[2:], repr(fit.llf))

print('one-step predictions and their standard errors of y_81 .. y_83 (1955-1957):')
for variance, pacf, noise in [(0.4, [0.7], 0.2), (0.4, [0.7, -0.3], 0.2)]:
    model = sm.tsa.SARIMAX(y, order=(len(pacf), 0, 0), measurement_error=True)
    run = model.filter(coefficients(pacf) + [noise, variance])
    print(pacf, [repr(v) for v in run.forecasts[0][80:83]],
          [repr(v) for v in np.sqrt(run.forecasts_error_cov[0, 0, 80:83])])
