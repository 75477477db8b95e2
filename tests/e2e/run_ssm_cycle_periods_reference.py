# Reference for run_ssm_cycle_periods_test.cpp (run from the repository root with the system
# python3): the maximum likelihood fit of the lynx trappings as a random walk level plus a
# stochastic damped cycle plus an irregular, by statsmodels' UnobservedComponents with the level
# diffuse and the cycle started from its stationary distribution (the model of
#   trend level(rw); state c1(1) type=cycle cov(d); comp c11 = c1[1]; irregular wn;
# in PROC SSM), its exact diffuse log likelihood checked against a Kalman filter written here
# (Durbin and Koopman 2012, section 5.2), from several starts.
import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.initialization import Initialization

y = pd.read_csv('examples/data/lynx.csv').trappings.to_numpy(float)


def exact_diffuse(y, rho, period, s2c, s2l, s2e):
    lam = 2 * np.pi / period
    c, s = np.cos(lam), np.sin(lam)
    T = np.array([[rho * c, rho * s, 0], [-rho * s, rho * c, 0], [0, 0, 1.0]])
    Q = np.diag([s2c, s2c, s2l])
    Z = np.array([1.0, 0, 1.0])
    a = np.zeros(3)
    Ps = np.diag([s2c / (1 - rho ** 2)] * 2 + [0.0])
    Pi = np.diag([0, 0, 1.0])
    ll = 0.0
    for yt in y:
        v = yt - Z @ a
        Fi, Fs = Z @ Pi @ Z, Z @ Ps @ Z + s2e
        if Fi > 1e-7:
            Mi, Ms = Pi @ Z, Ps @ Z
            K0, K1 = Mi / Fi, Ms / Fi - Mi * Fs / Fi ** 2
            ll -= 0.5 * (np.log(2 * np.pi) + np.log(Fi))
            a = a + K0 * v
            Ps = Ps - np.outer(Ms, K0) - np.outer(Mi, K1)
            Pi = Pi - np.outer(Mi, Mi) / Fi
        else:
            M = Ps @ Z
            ll -= 0.5 * (np.log(2 * np.pi) + np.log(Fs) + v * v / Fs)
            a = a + M * v / Fs
            Ps = Ps - np.outer(M, M) / Fs
        a, Ps, Pi = T @ a, T @ Ps @ T.T + Q, T @ Pi @ T.T
    return ll


for scale in [1.0, 1e-3]:
    ys = y * scale
    m = sm.tsa.UnobservedComponents(ys, 'llevel', cycle=True, stochastic_cycle=True,
                                    damped_cycle=True, use_exact_diffuse=True)
    init = Initialization(m.k_states)
    init.set(0, 'diffuse')
    init.set((1, 3), 'stationary')
    m.ssm.initialize(init)
    v = np.var(ys)
    best = None
    for period in [5, 10, 20, 38]:
        start = [0.1 * v, 0.01 * v, 0.1 * v, 2 * np.pi / period, 0.9]
        r = m.fit(start_params=start, disp=0, maxiter=5000, method='nm')
        r = m.fit(start_params=r.params, disp=0, maxiter=5000, method='bfgs')
        if best is None or r.llf > best.llf:
            best = r
    e, lv, cv, freq, rho = best.params
    print('scale %g: loglik %.10f (own filter %.10f) damping %.8f period %.8f cycle var %.6g '
          'level var %.6g irregular var %.3g' %
          (scale, best.llf, exact_diffuse(ys, rho, 2 * np.pi / freq, cv, lv, e), rho,
           2 * np.pi / freq, cv, lv, e))
