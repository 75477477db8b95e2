#!/usr/bin/python3
"""References for the UCM family's test of a level that is known at the end of the series
(ucm_component_selection_test.cpp): the US GNP of 1968-78 (R AER::USInvest[, "gnp"]) divided by
its mean absolute difference.

1. statsmodels' local linear trend: irregular and level variances go to zero, the slope variance
   is 0.0696159: a smooth trend (level fixed at zero) has the same likelihood.
2. The final level of the diffuse Kalman filter at the template's estimates, in 120 digits
   (mpmath, the diffuse prior as a variance of 1e40): with the irregular variance 4.86e-32 the
   level's final variance is that variance, its statistic x^2 / v is 5.8e33 and p = 0, so the level
   is significant in its final state; a double-precision filter loses the 4.9e-32 against the
   slope's 0.07 and finds no variance left.

Run: /usr/bin/python3 tests/diagnose/ucm_known_level_reference.py
"""
import warnings

import mpmath as mp
import numpy as np
import statsmodels.api as sm

GNP = [873.4, 944.0, 992.7, 1077.6, 1185.9, 1326.4, 1434.2, 1549.2, 1718.0, 1918.3, 2163.9]

warnings.simplefilter("ignore")
y = np.array(GNP) / np.abs(np.diff(GNP)).mean()
for spec in ("lltrend", "strend"):
    model = sm.tsa.UnobservedComponents(y, spec)
    best = None
    for start in ([1.0] * model.k_params, [0.1] * model.k_params, [0.01] * model.k_params):
        fit = model.fit(start_params=start, disp=False, method="nm", maxiter=20000)
        fit = model.fit(start_params=fit.params, disp=False, method="bfgs")
        if best is None or fit.llf > best.llf:
            best = fit
    print(spec, "variances", best.params, "log likelihood", best.llf)

mp.mp.dps = 120
scale = mp.mpf(GNP[-1] - GNP[0]) / (len(GNP) - 1)
irregular, level, slope = mp.mpf("4.86121e-32"), mp.mpf("5.96433e-32"), mp.mpf("0.0696157")
a = mp.matrix([[0], [0]])
P = mp.matrix([[mp.mpf(10) ** 40, 0], [0, mp.mpf(10) ** 40]])
T = mp.matrix([[1, 1], [0, 1]])
Q = mp.matrix([[level, 0], [0, slope]])
Z = mp.matrix([[1, 0]])
for t, v in enumerate(GNP):
    F = (Z * P * Z.T)[0, 0] + irregular
    K = P * Z.T / F
    a = a + K * (mp.mpf(v) / scale - (Z * a)[0, 0])
    P = P - K * Z * P
    if t < len(GNP) - 1:
        a = T * a
        P = T * P * T.T + Q
statistic = a[0, 0] ** 2 / P[0, 0]
print("final level", mp.nstr(a[0, 0], 12), "variance", mp.nstr(P[0, 0], 6),
      "statistic", mp.nstr(statistic, 6),
      "p", mp.nstr(mp.gammainc(mp.mpf(1) / 2, statistic / 2, mp.inf, regularized=True), 3))
