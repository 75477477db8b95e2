# References for run_ssm_stored_gradients_test.cpp (run from the repository root with the system
# python3): gradients of the objective (minus the diffuse log likelihood, exact diffuse
# initialisation) of three example models at the parameter data sets the test starts from,
# computed from statsmodels' likelihood, independently of the system's filter.
#  - "fine": central differences with steps 1e-4 and 0.5e-4 times each parameter, combined by
#    Richardson extrapolation (truncation error of order h^4; the likelihood is strongly curved
#    in small variances, so a plain central difference at 1e-4 is off by about 1e-4 relative):
#    the analytic gradient must match it.
#  - "table": central differences with the step of the gradient check table,
#    6.0554544523933395e-6 * max(1, |x|): the table's Central column must match it. For
#    variances far below 1 this step is large beside the parameter, which is why the table's
#    central differences of such parameters differ from the analytic gradient.
# Models: the Nile local level model (level, irregular variance); the basic structural model
# of the log airline passengers (season, level, slope, irregular variance); the log UK driver
# deaths with programmed variances, exp(a) (1 + month / 12) for the level and exp(b) (1 + law)
# for the irregular, and the season variance s (the level step from t to t + 1 has the variance
# of observation t + 1's month).
import numpy as np
import pandas as pd
import statsmodels.api as sm

TABLE_STEP = 6.0554544523933395e-6


def gradients(f, x, positive):
    x = np.asarray(x, float)
    fine, table = [], []
    for i in range(len(x)):
        def at(h):
            e = np.zeros_like(x)
            e[i] = h
            return (f(x + e) - f(x - e)) / (2 * h)
        h = 1e-4 * abs(x[i])
        fine.append((4 * at(h / 2) - at(h)) / 3)
        h = TABLE_STEP * max(1.0, abs(x[i]))
        table.append(at(h) if not positive[i] or x[i] - h >= 0 else float('nan'))
    return fine, table


def show(name, x, fine, table):
    print(name)
    for i, (v, a, b) in enumerate(zip(x, fine, table)):
        print('  %d x %.6g fine %.10g table %.10g' % (i, v, a, b))


nile = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
mn = sm.tsa.UnobservedComponents(nile, 'llevel', use_exact_diffuse=True)
# ours: level, irregular; statsmodels: irregular, level
fn = lambda p: -mn.loglike([p[1], p[0]])
x = [1000.0, 20000.0]
show('nile', x, *gradients(fn, x, [True, True]))

air = pd.read_csv('examples/data/airline_log.csv').logair.to_numpy(float)
ma = sm.tsa.UnobservedComponents(air, 'lltrend', freq_seasonal=[{'period': 12}],
                                 use_exact_diffuse=True)
# ours: season, level, slope, irregular; statsmodels: irregular, level, slope, season
fa = lambda p: -ma.loglike([p[3], p[1], p[2], p[0]])
x = [3.559e-06, 2.979e-04, 1.1e-08, 2.345e-04]
show('airline', x, *gradients(fa, x, [True] * 4))

d = pd.read_csv('examples/data/ukdriverdeaths_month.csv')
y = d.logdeaths.to_numpy(float)
month = d.month.to_numpy(float)
law = d.law.to_numpy(float)
n = len(y)


def fd(p):
    a, b, s = p
    md = sm.tsa.UnobservedComponents(y, 'llevel', freq_seasonal=[{'period': 12}],
                                     use_exact_diffuse=True)
    q = np.exp(a) * (1 + month / 12)
    h = np.exp(b) * (1 + law)
    md.update([h[0], q[0], s])
    Q = np.repeat(md.ssm['state_cov'][:, :, None], n, axis=2).copy()
    Q[0, 0, :] = np.r_[q[1:], q[-1]]
    md.ssm['state_cov'] = Q
    md.ssm['obs_cov'] = h.reshape(1, 1, n)
    return -md.ssm.loglike()


x = [-7.41, -5.73, 1e-7]
show('deaths', x, *gradients(fd, x, [False, False, True]))


# The maxima of the models with parameters in the transition matrix (the second part of the
# test), each fitted by statsmodels with the initialisation the system gives the model, printed
# in the system's parameter order:
#  - a first-order autoregressive state with phi from a PARMS statement and white noise (Nile;
#    the state starts diffuse): phi, the state's variance, the noise variance;
#  - a random walk level and a stochastic damped cycle (log lynx trappings; the level starts
#    diffuse, the cycle from its stationary distribution, which statsmodels' default, all
#    diffuse, is not): damping, period, cycle variance, level variance;
#  - a damped local linear trend and white noise (damped_trend.csv; the level diffuse, the slope
#    stationary): level variance, slope variance, damping, noise variance;
#  - a VAR(1) block (varma_pair.csv; statsmodels' VARMAX): the AR matrix by rows, then the lower
#    Cholesky factor of the innovation covariance by rows.
#  - the same pair with a VARMA(1,1) block and with a diagonal VAR(1) block (VARMAX).
from scipy.optimize import minimize
from statsmodels.tsa.statespace.initialization import Initialization
from statsmodels.tsa.statespace.mlemodel import MLEModel


class Linear(MLEModel):
    """One observed series y = Z a + e over states a' = T a + eta with Q diagonal."""

    def __init__(self, y, design, transition, diffuse, fill):
        k = len(design)
        super().__init__(y, k_states=k, k_posdef=k)
        self['design'] = np.array([design], float)
        self['selection'] = np.eye(k)
        self['transition'] = np.array(transition, float)
        self.fill = fill
        init = Initialization(k)
        for i in range(k):
            init.set(i, 'diffuse' if i in diffuse else 'stationary')
        self.ssm.initialization = init

    def update(self, params, **kwargs):
        params = super().update(params, **kwargs)
        self.fill(self, params)


def maximum(model, start, bounds=None):
    loglike = model if callable(model) else model.loglike
    f = lambda p: -loglike(p)
    r = minimize(f, start, method='Nelder-Mead',
                 options={'xatol': 1e-12, 'fatol': 1e-14, 'maxiter': 50000, 'maxfev': 50000})
    r = minimize(f, r.x, method='BFGS', options={'gtol': 1e-10})
    return r.x, -r.fun


def fill_phi(m, p):
    phi, q, h = p
    m['transition', 0, 0] = phi
    m['state_cov', 0, 0] = q
    m['obs_cov', 0, 0] = h


x, llf = maximum(Linear(nile, [1.0], [[0.5]], [0], fill_phi), [0.9, 1000.0, 15000.0])
print('phi', ' '.join('%.10g' % v for v in x), 'llf %.10f' % llf)

lynx = pd.read_csv('examples/data/lynx_log.csv').logtrappings.to_numpy(float)
mc = sm.tsa.UnobservedComponents(lynx, 'random walk', cycle=True, stochastic_cycle=True,
                                 damped_cycle=True, use_exact_diffuse=True)
init = Initialization(3)
init.set(0, 'diffuse')
init.set((1, 3), 'stationary')
mc.ssm.initialization = init
# statsmodels: level variance, cycle variance, frequency, damping
x, llf = maximum(mc, [0.1, 0.07, 2 * np.pi / 10, 0.95])
print('cycle %.10g %.10g %.10g %.10g' % (x[3], 2 * np.pi / x[2], x[1], x[0]), 'llf %.10f' % llf)
# The same cycle in continuous time over unit spacings: its variance rate v gives the step
# variance v (rho^2 - 1) / (2 ln rho), the same maximum in v.
rho = x[3]
print('cycle ct %.10g %.10g %.10g %.10g' % (rho, 2 * np.pi / x[2],
                                            x[1] * 2 * np.log(rho) / (rho * rho - 1), x[0]))


def fill_damped(m, p):
    q1, q2, phi, h = p
    m['state_cov'] = np.diag([q1, q2])
    m['transition', 1, 1] = phi
    m['obs_cov', 0, 0] = h


damped = pd.read_csv('examples/data/damped_trend.csv').y.to_numpy(float)
x, llf = maximum(Linear(damped, [1.0, 0.0], [[1, 1], [0, 0.5]], [0], fill_damped),
                 [0.05, 0.1, 0.8, 1.0])
print('damped', ' '.join('%.10g' % v for v in x), 'llf %.10f' % llf)

pair = pd.read_csv('examples/data/varma_pair.csv')[['y1', 'y2']].to_numpy(float)
mv = sm.tsa.VARMAX(pair, order=(1, 0), trend='n')
rv = mv.fit(method='bfgs', maxiter=5000, gtol=1e-10, disp=False)
# VARMAX's own optimizer stops about 1e-5 short; the exact maximum of its likelihood:
x, llf = maximum(mv, rv.params)
mv.update(x)
L = np.linalg.cholesky(mv.ssm['state_cov'])
print('varma', ' '.join('%.10g' % v for v in list(x[:4]) + [L[0, 0], L[1, 0], L[1, 1]]),
      'llf %.10f' % llf)

# The same pair with a VARMA(1,1) block (VARMAX(1,1), its MA matrix minus the system's: e_t +
# Theta e_(t-1)), AR then MA by rows, then the Cholesky factor by rows (VARMAX's parameters),
# started near the maximum the system finds from its test start:
m11 = sm.tsa.VARMAX(pair, order=(1, 1), trend='n')
x, llf = maximum(m11, [0.56, 0.14, -0.21, 0.44, -0.33, -0.09, -0.26, -0.45, 0.97, 0.31, 0.63])
print('varma11', ' '.join('%.10g' % v for v in x), 'llf %.10f' % llf)
# The same maximum with the innovation covariance from PARMS parameters before the block's own,
# [[s1^2, b], [b, s2^2]] with s_i = exp(l_i) and b = s1 s2 r / sqrt(1 + r^2): l1, l2, r, then AR
# and MA.
L = np.array([[x[8], 0.0], [x[9], x[10]]])
S = L @ L.T
s1, s2 = np.sqrt(S[0, 0]), np.sqrt(S[1, 1])
rho = S[0, 1] / (s1 * s2)
print('varma11 parms', ' '.join('%.10g' % v for v in
                                [np.log(s1), np.log(s2), rho / np.sqrt(1 - rho * rho)] + list(x[:8])))
# A diagonal VAR(1): the off-diagonal AR entries held at 0; the two diagonal entries, then the
# factor.
md = sm.tsa.VARMAX(pair, order=(1, 0), trend='n', enforce_stationarity=False)
x, llf = maximum(lambda p: md.loglike(np.r_[p[0], 0.0, 0.0, p[1:]]), [0.8, 0.5, 1.0, 0.37, 0.7])
print('var diagonal', ' '.join('%.10g' % v for v in x), 'llf %.10f' % llf)


# The Nile with a random walk level, white noise and its first lag (DEPLAG): y_t = mu_t + e_t +
# phi y_(t-1), in the state form the system gives it (level, the noise as a state, and a state
# that carries the response: mu + e + phi times itself; the level and that state start diffuse):
# the gradient of the objective at the test's start (level variance 1000, noise variance 15000,
# phi 0.3), by the Richardson differences above.
class Lagged(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=3, k_posdef=3)
        self['design'] = np.array([[0.0, 0.0, 1.0]])
        self['selection'] = np.eye(3)

    def update(self, params, **kwargs):
        q, h, phi = super().update(params, **kwargs)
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
        self['transition'] = T
        self['state_cov'] = Q
        init = Initialization(3)
        init.set(0, 'diffuse')
        init.set(2, 'diffuse')
        init.set(1, 'known', constant=[0.0], stationary_cov=[[h]])
        self.ssm.initialization = init


ml = Lagged(nile)
fine, _ = gradients(lambda p: -ml.loglike(p), [1000.0, 15000.0, 0.3], [True, True, False])
print('deplag start gradient', ' '.join('%.10g' % v for v in fine))


# Parameters in the covariances (the third part of the test).
#  - The Nile with a general block of three states: T = diag(0.8, 0.5, 1), Q = exp(q) I, Z = (1 1
#    1), the last state diffuse (A1), the first two from the initial covariance of their
#    non-diffuse part, v0 [[1, c], [c, 1]] with v0 = exp(p0) and c = p1 / sqrt(1 + p1^2), and
#    the noise variance exp(e): the gradient of the objective at the test's start (q, p0, p1, e)
#    = (7, 9, 0.5, 9).
class GivenStart(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=3, k_posdef=3)
        self['design'] = np.ones((1, 3))
        self['selection'] = np.eye(3)
        self['transition'] = np.diag([0.8, 0.5, 1.0])

    def update(self, params, **kwargs):
        q, p0, p1, e = super().update(params, **kwargs)
        self['state_cov'] = np.exp(q) * np.eye(3)
        self['obs_cov'] = [[np.exp(e)]]
        c = p1 / np.sqrt(1 + p1 * p1)
        init = Initialization(3)
        init.set((0, 2), 'known', constant=[0.0, 0.0],
                 stationary_cov=np.exp(p0) * np.array([[1.0, c], [c, 1.0]]))
        init.set(2, 'diffuse')
        self.ssm.initialization = init


mg = GivenStart(nile)
fine, _ = gradients(lambda p: -mg.loglike(p), [7.0, 9.0, 0.5, 9.0], [False] * 4)
print('given start gradient', ' '.join('%.10g' % v for v in fine))


#  - The pair as two AR(1) states with one coefficient p, both covariances (disturbance and
#    initial) the full matrix [[s1^2, b], [b, s2^2]] with s_i = exp(l_i) and b = s1 s2 r /
#    sqrt(1 + r^2): the gradient at the start (p, l1, l2, r) = (0.5, 0.1, -0.1, 0.3) and the
#    maximum.
class FullCov(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=2, k_posdef=2)
        self['design'] = np.eye(2)
        self['selection'] = np.eye(2)

    def update(self, params, **kwargs):
        p, l1, l2, r = super().update(params, **kwargs)
        s1, s2 = np.exp(l1), np.exp(l2)
        b = s1 * s2 * r / np.sqrt(1 + r * r)
        S = np.array([[s1 * s1, b], [b, s2 * s2]])
        self['transition'] = p * np.eye(2)
        self['state_cov'] = S
        init = Initialization(2)
        init.set(None, 'known', constant=[0.0, 0.0], stationary_cov=S)
        self.ssm.initialization = init


mf = FullCov(pair)
fine, _ = gradients(lambda p: -mf.loglike(p), [0.5, 0.1, -0.1, 0.3], [False] * 4)
print('full covariance start gradient', ' '.join('%.10g' % v for v in fine))
x, llf = maximum(mf, [0.7, 0.0, -0.2, 0.45])
print('full covariance', ' '.join('%.10g' % v for v in x), 'llf %.10f' % llf)


#  - Built-in STATE block parameters (no PARMS), each in the data's own units and with the data
#    times 1000 (for the Nile at the same point, its variances times 10^6, whose gradients are
#    divided by 10^6; for the airline at a point from which the search in those units reaches
#    the maximum):
#    the Nile as a random walk level plus a general block x(1) t(g) cov(d) cov1(d), an AR(1)
#    state with its own initial variance (system order: phi, disturbance variance, initial
#    variance, level variance); the log airline passengers as a local linear block with its
#    slope variance (SLOPECOV), a trigonometric season block and a white-noise block (level,
#    slope, season, white-noise variances; the white noise starts from its own variance as the
#    irregular does); the centred Lake Huron levels, the even years on one series and the odd
#    years on the other, as two AR(1) states with one coefficient and one variance (an ARMA
#    trend shared by both, CROSS(MATCH)) and white noise (the trend's variance, its
#    coefficient, the noise variance), at the same point in both units.
class ArWithStart(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=2, k_posdef=2)
        self['design'] = np.array([[1.0, 1.0]])
        self['selection'] = np.eye(2)

    def update(self, params, **kwargs):
        phi, q, p0, lv = super().update(params, **kwargs)
        self['transition'] = np.diag([1.0, phi])
        self['state_cov'] = np.diag([lv, q])
        init = Initialization(2)
        init.set(0, 'diffuse')
        init.set(1, 'known', constant=[0.0], stationary_cov=np.array([[p0]]))
        self.ssm.initialization = init


for unit in [1.0, 1000.0]:
    s = unit * unit
    mw = ArWithStart(nile * unit)
    fine, _ = gradients(lambda p: -mw.loglike(p), [0.5, 5e3 * s, 1e4 * s, 1e3 * s], [False] * 4)
    print('built-in general block, unit %g, start gradient' % unit,
          ' '.join('%.10g' % v for v in fine))
    mb = sm.tsa.UnobservedComponents(air * unit, 'lltrend', freq_seasonal=[{'period': 12}],
                                     use_exact_diffuse=True)
    # ours: level, slope, season, white noise; statsmodels: irregular, level, slope, season
    fb = lambda p: -mb.loglike([p[3], p[0], p[1], p[2]])
    fine, _ = gradients(fb, [1e-2] * 4 if unit == 1.0 else [5e3, 1e2, 1e2, 5e3], [False] * 4)
    print('built-in local linear, season and white-noise blocks, unit %g, start gradient' % unit,
          ' '.join('%.10g' % v for v in fine))


class SharedAr(MLEModel):
    """y_t = a_t x1_t + b_t x2_t + e_t, x1 and x2 AR(1) with one coefficient and one variance."""

    def __init__(self, y, a, b):
        super().__init__(y, k_states=2, k_posdef=2)
        Z = np.zeros((1, 2, len(y)))
        Z[0, 0, :] = a
        Z[0, 1, :] = b
        self['design'] = Z
        self['selection'] = np.eye(2)
        self.ssm.initialization = Initialization(2, 'stationary')

    def update(self, params, **kwargs):
        q, phi, h = super().update(params, **kwargs)
        self['transition'] = phi * np.eye(2)
        self['state_cov'] = q * np.eye(2)
        self['obs_cov'] = [[h]]


centred = pd.read_csv('examples/data/lakehuron.csv').centred.to_numpy(float)
even = (np.arange(len(centred)) % 2 == 0).astype(float)
for unit in [1.0, 1000.0]:
    s = unit * unit
    mh = SharedAr(centred * unit, even, 1.0 - even)
    fine, _ = gradients(lambda p: -mh.loglike(p), [0.4 * s, 0.7, 0.2 * s], [False] * 3)
    print('built-in shared ARMA trend, unit %g, start gradient' % unit,
          ' '.join('%.10g' % v for v in fine))


# CovarianceParametersOverACommonGapOtherThanOne:
#  - The log lynx trappings on the ID t = 2, 4, ... (no interval: every step is a gap x = 2) as
#    a random walk level plus a continuous-time cycle over that gap: T = rho^x [[cos, sin],
#    [-sin, cos]] of the angle 2 pi x / period, Q = v (rho^(2x) - 1) / (2 ln rho) on both cycle
#    states, the stationary start -v / (2 ln rho), the level diffuse, no irregular (order:
#    damping, period, cycle variance, level variance): the gradient at the start.
class GapCycle(MLEModel):
    """y_t = level_t + c_t over steps of x ID units."""

    def __init__(self, y, x):
        super().__init__(y, k_states=3, k_posdef=3)
        self.x = x
        self['design'] = np.array([[1.0, 1.0, 0.0]])
        self['obs_cov'] = np.zeros((1, 1))
        self['selection'] = np.eye(3)

    def update(self, params, **kwargs):
        rho, period, v, q = super().update(params, **kwargs)
        x = self.x
        angle, r = 2 * np.pi * x / period, rho ** x
        self['transition'] = np.array([[1.0, 0.0, 0.0],
                                       [0.0, r * np.cos(angle), r * np.sin(angle)],
                                       [0.0, -r * np.sin(angle), r * np.cos(angle)]])
        qc = v * (rho ** (2 * x) - 1) / (2 * np.log(rho))
        self['state_cov'] = np.diag([q, qc, qc])
        p0 = -v / (2 * np.log(rho))
        init = Initialization(3)
        init.set((0, 1), 'diffuse')
        init.set((1, 3), 'known', constant=np.zeros(2), stationary_cov=p0 * np.eye(2))
        self.ssm.initialize(init)


lynx = pd.read_csv('examples/data/lynx_log.csv').logtrappings.to_numpy(float)
mg = GapCycle(lynx, 2.0)
fine, _ = gradients(lambda p: -mg.loglike(p), [0.95, 19.0, 0.05, 0.1], [False] * 4)
print('gap 2 continuous-time cycle start gradient', ' '.join('%.10g' % v for v in fine))
