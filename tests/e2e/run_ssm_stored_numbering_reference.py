# References for run_ssm_stored_numbering_test.cpp (run from the repository root with the system
# python3): for each model of the test, at the point the test gives as its parameter data set
# (in the order the system numbers its built-in parameters), statsmodels' log likelihood (exact
# diffuse initialisation) and the gradient of the objective (minus the log likelihood) by
# central differences with steps 1e-4 and 0.5e-4 times each parameter, combined by Richardson
# extrapolation. The listing's diffuse log likelihood leaves out the constant ln(2 pi) / 2 of the
# d observations the d diffuse states take up, which statsmodels' exact diffuse likelihood
# counts: the test compares the listing's value less d ln(2 pi) / 2. Each model is written out in
# its state-space form (System), or is statsmodels' own (SARIMAX for the ARMA trend, VARMAX for
# the VARMA(1,1) block), independently of the system's layout: a wrong parameter order gives
# another likelihood.
#     /usr/bin/python3 tests/e2e/run_ssm_stored_numbering_reference.py
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.linalg import solve_discrete_lyapunov
from statsmodels.tsa.statespace.initialization import Initialization
from statsmodels.tsa.statespace.mlemodel import MLEModel

warnings.simplefilter('ignore')


class System(MLEModel):
    """y_t = Z a_t + e_t, e_t ~ N(0, H); a_(t+1) = T a_t + eta_t, eta_t ~ N(0, Q); the states in
    `diffuse` start diffuse, the others from P0 (None: the stationary covariance of their
    block)."""

    def __init__(self, y, states, form):
        y = np.asarray(y, float)
        super().__init__(y, k_states=states, k_posdef=states)
        self['selection'] = np.eye(states)
        self.form = form

    def update(self, params, **kwargs):
        params = super().update(params, **kwargs)
        Z, T, Q, H, diffuse, P0 = self.form(np.asarray(params, float))
        self['design'] = Z
        self['transition'] = T
        self['state_cov'] = Q
        self['obs_cov'] = H
        k = T.shape[0]
        rest = [i for i in range(k) if i not in diffuse]
        if P0 is None and rest:
            Tr = T[np.ix_(rest, rest)]
            P0 = solve_discrete_lyapunov(Tr, Q[np.ix_(rest, rest)])
        init = Initialization(k)
        for i in diffuse:
            init.set(i, 'diffuse')
        if rest:
            # The non-diffuse states are contiguous in every model here.
            init.set((rest[0], rest[-1] + 1), 'known', constant=np.zeros(len(rest)),
                     stationary_cov=P0)
        self.ssm.initialization = init


def rotation(rho, lam):
    c, s = np.cos(lam), np.sin(lam)
    return rho * np.array([[c, s], [-s, c]])


def gradient(f, x):
    x = np.asarray(x, float)
    g = []
    for i in range(len(x)):
        def at(h):
            e = np.zeros_like(x)
            e[i] = h
            return (f(x + e) - f(x - e)) / (2 * h)
        h = 1e-4 * abs(x[i])
        g.append((4 * at(h / 2) - at(h)) / 3)
    return g


def data(name, *columns):
    d = pd.read_csv('examples/data/%s.csv' % name)
    return d[list(columns)].to_numpy(float)


def cycle_form(p):
    # level (diffuse), the cycle's two states (stationary); damping, period, cycle variance,
    # level variance, noise variance
    rho, period, s2, q, h = p
    T = np.zeros((3, 3))
    T[0, 0] = 1.0
    T[1:, 1:] = rotation(rho, 2 * np.pi / period)
    Q = np.diag([q, s2, s2])
    P0 = s2 / (1 - rho * rho) * np.eye(2)
    return np.array([[1.0, 1.0, 0.0]]), T, Q, [[h]], [0], P0


def elements_form(p):
    # a local linear element (level, slope), a trigonometric monthly season (11 states), all
    # diffuse, and white noise as a state of its own (its start its variance): level variance,
    # slope variance, season variance, noise variance
    qL, qS, s, w = p
    k = 2 + 11 + 1
    T = np.zeros((k, k))
    T[:2, :2] = [[1, 1], [0, 1]]
    Z = np.zeros((1, k))
    Z[0, 0] = 1.0
    at = 2
    for j in range(1, 7):
        lam = 2 * np.pi * j / 12
        if j < 6:
            T[at:at + 2, at:at + 2] = rotation(1.0, lam)
            Z[0, at] = 1.0
            at += 2
        else:
            T[at, at] = np.cos(lam)
            Z[0, at] = 1.0
            at += 1
    Z[0, k - 1] = 1.0
    Q = np.diag([qL, qS] + [s] * 11 + [w])
    return Z, T, Q, [[0.0]], list(range(k - 1)), [[w]]


def lower(l11, l21, l22):
    L = np.array([[l11, 0.0], [l21, l22]])
    return L @ L.T


def rw_pair_form(p):
    # two random walks (diffuse) with the covariance factor by rows, two noise variances
    l11, l21, l22, w1, w2 = p
    return np.eye(2), np.eye(2), lower(l11, l21, l22), np.diag([w1, w2]), [0, 1], None


def general_full_form(p):
    # T by rows, the disturbance covariance's factor by rows, the initial covariance's diagonal
    t11, t12, t21, t22, l11, l21, l22, p1, p2 = p
    T = np.array([[t11, t12], [t21, t22]])
    return np.eye(2), T, lower(l11, l21, l22), np.zeros((2, 2)), [], np.diag([p1, p2])


def general_diagonal_form(p):
    # T's diagonal, the disturbance covariance's diagonal, the initial covariance's diagonal,
    # the first response's noise variance
    t1, t2, q1, q2, p1, p2, w1 = p
    return (np.eye(2), np.diag([t1, t2]), np.diag([q1, q2]), np.diag([w1, 0.0]), [],
            np.diag([p1, p2]))


def var_diagonal_form(p):
    # a diagonal VAR(1) block from its stationary covariance: the two AR entries, the factor
    a1, a2, l11, l21, l22 = p
    return np.eye(2), np.diag([a1, a2]), lower(l11, l21, l22), np.zeros((2, 2)), [], None


def deplag_form(p):
    # y_t = mu_t + e_t + phi y_(t-1) as the system carries it: the level (diffuse), the noise as
    # a state, and a state that carries the response (diffuse): mu + e + phi times itself.
    # Level variance, noise variance, phi.
    q, h, phi = p
    z = np.array([1.0, 1.0])
    Ts = np.array([[1.0, 0.0], [0.0, 0.0]])
    Qs = np.diag([q, h])
    T = np.zeros((3, 3))
    T[:2, :2] = Ts
    T[2, :2] = z @ Ts
    T[2, 2] = phi
    Q = np.zeros((3, 3))
    Q[:2, :2] = Qs
    Q[2, :2] = Q[:2, 2] = z @ Qs
    Q[2, 2] = z @ Qs @ z
    # The diffuse states are not contiguous here: reorder so that the noise state comes last.
    order = [0, 2, 1]
    T = T[np.ix_(order, order)]
    Q = Q[np.ix_(order, order)]
    return np.array([[0.0, 1.0, 0.0]]), T, Q, [[0.0]], [0, 1], [[h]]


def damped_form(p):
    # a damped local linear trend: level diffuse, slope from q2 / (1 - phi^2); level variance,
    # slope variance, damping, noise variance
    q1, q2, phi, h = p
    T = np.array([[1.0, 1.0], [0.0, phi]])
    return np.array([[1.0, 0.0]]), T, np.diag([q1, q2]), [[h]], [0], [[q2 / (1 - phi * phi)]]



def coefficients(pacf):
    # Durbin-Levinson: the AR coefficients of partial autocorrelations (the ARMA trend's own
    # parameters)
    phi = []
    for k, r in enumerate(pacf):
        phi = [phi[j] - r * phi[k - 1 - j] for j in range(k)] + [r]
    return phi


class ArTrend:
    # an ARMA trend AR(2) from its stationary start and white noise (statsmodels' SARIMAX with
    # measurement error): the trend's variance, its two partial autocorrelations, the noise
    # variance
    def __init__(self, y):
        self.m = sm.tsa.SARIMAX(y, order=(2, 0, 0), measurement_error=True)

    def loglike(self, p):
        v, r1, r2, h = p
        return self.m.loglike(coefficients([r1, r2]) + [h, v])


class VarmaDiagonal:
    # a VARMA(1,1) block with diagonal AR and MA sides from its stationary start (statsmodels'
    # VARMAX, its MA matrix minus the system's: e_t + Theta e_(t-1)): the two AR entries, the
    # two MA entries, the innovation factor by rows; the AR states follow the MA part's
    def __init__(self, y):
        self.m = sm.tsa.VARMAX(y, order=(1, 1), trend='n', enforce_stationarity=False,
                               enforce_invertibility=False)

    def loglike(self, p):
        a1, a2, m1, m2, l11, l21, l22 = p
        return self.m.loglike([a1, 0, 0, a2, -m1, 0, 0, -m2, l11, l21, l22])


# name, data, states (None: the model is its own class), the state-space form, the point
cases = [
    ('cycle', data('lynx_log', 'logtrappings'), 3, cycle_form, [0.8, 9, 0.05, 0.01, 0.02]),
    ('elements', data('airline_log', 'logair'), 14, elements_form, [3e-4, 2e-5, 1e-5, 2e-4]),
    ('rw pair', data('varma_pair', 'y1', 'y2'), 2, rw_pair_form, [1.0, 0.3, 0.8, 0.2, 0.1]),
    ('general full', data('varma_pair', 'y1', 'y2'), 2, general_full_form,
     [0.6, 0.2, -0.1, 0.6, 1.0, 0.3, 0.7, 1.5, 2.0]),
    ('general diagonal', data('varma_pair', 'y1', 'y2'), 2, general_diagonal_form,
     [0.7, 0.5, 0.8, 0.6, 1.2, 1.8, 0.1]),
    ('var diagonal', data('varma_pair', 'y1', 'y2'), 2, var_diagonal_form,
     [0.5, 0.3, 1.0, 0.2, 0.8]),
    ('deplag', data('nile', 'flow'), 3, deplag_form, [1000, 15000, 0.3]),
    ('damped', data('damped_trend', 'y'), 2, damped_form, [0.01, 0.1, 0.8, 1.2]),
    ('ar trend', data('lakehuron', 'centred')[:, 0], None, ArTrend, [0.4, 0.7, -0.3, 0.2]),
    ('varma diagonal', data('varma_pair', 'y1', 'y2'), None, VarmaDiagonal,
     [0.5, 0.3, 0.4, 0.2, 1.0, 0.2, 0.8]),
]

for name, y, states, form, x in cases:
    m = form(y) if states is None else System(y, states, form)
    llf = m.loglike(x)
    g = gradient(lambda p: -m.loglike(p), x)
    print('%-16s llf %.12g' % (name, llf))
    print('  gradient', ', '.join('%.10g' % v for v in g))
