# Reference values of tests/e2e/run_ssm_sutse_test.cpp: the seemingly unrelated local level
# model of the UK seat-belt series (examples/data/seatbelts.csv), front- and rear-seat casualties
# on two scales (their logs, and the counts themselves):
#     y_t = mu_t + e_t,           e_t ~ N(0, diag(v1, v2)),
#     mu_(t+1) = mu_t + eta_t,    eta_t ~ N(0, L L'),  L = [[l11, 0], [l21, l22]],
# with the level diffuse (exact diffuse initialisation). The parameters are (l11, l21, l22, v1,
# v2), the layout of the procedure's factor (its lower triangle by rows) and variances.
#     /usr/bin/python3 tests/e2e/run_ssm_sutse_reference.py
# The listing's diffuse log likelihood is that of the augmented filter (the diffuse initial
# level as a coefficient vector b, profiled out):
#     -1/2 [(N - d) ln 2 pi + sum ln|F_t| + ln|S| + sum v_t' F_t^-1 v_t - s' S^-1 s],
# with d = 2 diffuse states, S = sum V_t' F_t^-1 V_t and s = sum V_t' F_t^-1 v_t. Its constant
# counts the N - d values left once b is estimated; statsmodels' exact diffuse llf counts all N,
# so the listing's value is llf + (d/2) ln 2 pi = llf + ln 2 pi. The augmented filter below
# checks that at every point.
import numpy as np
import pandas as pd
from scipy.optimize import minimize
from statsmodels.tsa.statespace.mlemodel import MLEModel

data = pd.read_csv('examples/data/seatbelts.csv')


class Sutse(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=2, k_posdef=2)
        self['design'] = np.eye(2)
        self['transition'] = np.eye(2)
        self['selection'] = np.eye(2)
        self.ssm.initialize_diffuse()

    def update(self, p, **kw):
        L = np.array([[p[0], 0.0], [p[1], p[2]]])
        self['state_cov'] = L @ L.T
        self['obs_cov'] = np.diag(p[3:5])


def listing(m, p):
    return m.loglike(np.asarray(p, float)) + np.log(2 * np.pi)


def augmented(y, p):
    # The filter of a_t + A_t b, started from a = 0, A = I, P = 0 (the level is b).
    L = np.array([[p[0], 0.0], [p[1], p[2]]])
    Q, H = L @ L.T, np.diag(p[3:5])
    a, A, P = np.zeros(2), np.eye(2), np.zeros((2, 2))
    S, s, q, logdet = np.zeros((2, 2)), np.zeros(2), 0.0, 0.0
    for yt in y:
        v, V = yt - a, -A
        F = P + H
        Fi = np.linalg.inv(F)
        logdet += np.log(np.linalg.det(F))
        S += V.T @ Fi @ V
        s += V.T @ Fi @ v
        q += v @ Fi @ v
        K = P @ Fi
        a, A, P = a + K @ v, A + K @ V, P - K @ F @ K.T + Q
    n = y.size - 2
    return -0.5 * (n * np.log(2 * np.pi) + logdet + np.log(np.linalg.det(S)) + q -
                   s @ np.linalg.solve(S, s))


def fit(m, starts):
    # The maximum over (l11, l21, l22, log v1, log v2), with l11, l22 > 0 (the factor's sign is
    # not identified) from several starts; the best of them is the global one.
    def f(x):
        return -m.loglike(np.r_[x[:3], np.exp(x[3:])])
    best = None
    for s in starts:
        x0 = np.r_[s[:3], np.log(s[3:])]
        r = minimize(f, x0, method='Nelder-Mead', options={'maxiter': 20000, 'xatol': 1e-10,
                                                            'fatol': 1e-12})
        r = minimize(f, r.x, method='BFGS', options={'gtol': 1e-9})
        if best is None or r.fun < best.fun:
            best = r
    p = np.r_[best.x[:3], np.exp(best.x[3:])]
    p[0], p[2] = abs(p[0]), abs(p[2])
    return p


def gradient(m, p, h=1e-6):
    g = []
    for k in range(len(p)):
        e = np.zeros(len(p))
        e[k] = h * max(abs(p[k]), 1e-3)
        g.append((m.loglike(p + e) - m.loglike(p - e)) / (2 * e[k]))
    return np.array(g)


cases = {
    'logs': (data[['logfront', 'logrear']].to_numpy(float),
             [[1, 2, 3, 0.01, 0.02], [0.5, -0.3, 0.8, 0.004, 0.003]],
             [[0.1, 0.1, 0.1, 0.01, 0.01], [1, 0, 1, 1, 1], [0.05, -0.05, 0.2, 0.001, 0.005]]),
    'counts': (data[['front', 'rear']].to_numpy(float),
               [[1, 2, 3, 0.01, 0.02], [60, 40, 30, 500, 200]],
               [[100, 50, 50, 1000, 1000], [1, 0, 1, 1, 1], [30, 10, 10, 5000, 100]]),
}
for name, (y, points, starts) in cases.items():
    m = Sutse(y)
    for p in points:
        print(name, 'at', p, 'diffuse log likelihood %.10f' % listing(m, p),
              'augmented filter %.10f' % augmented(y, p))
    p = fit(m, starts)
    print(name, 'maximum', ' '.join('%.10g' % v for v in p),
          'diffuse log likelihood %.10f' % listing(m, p))
    print(name, 'gradient at the maximum', gradient(m, p))
# logs at [1, 2, 3, 0.01, 0.02] diffuse log likelihood -566.2893885169 augmented filter -566.2893885159
# logs at [0.5, -0.3, 0.8, 0.004, 0.003] diffuse log likelihood -198.1446077875 augmented filter -198.1446077845
# logs maximum 0.1291490045 0.1609487022 0.0865280438 0.001899546696 0.001547222984 diffuse log likelihood 237.1399365040
# logs gradient at the maximum [-2.2e-05  1.17e-05 -1.15e-05 -1.50e-05  1.84e-05]
# counts at [1, 2, 3, 0.01, 0.02] diffuse log likelihood -1710924.6323869457 augmented filter -1710924.6324036717
# counts at [60, 40, 30, 500, 200] diffuse log likelihood -2288.1395257255 augmented filter -2288.1395257256
# counts maximum 103.7391731 64.04778337 34.1645927 1677.127894 147.3051428 diffuse log likelihood -2188.5437592640
# counts gradient at the maximum [ 2.8e-08 -2.8e-08 -5.3e-08 -5.4e-10 -1.5e-09]
