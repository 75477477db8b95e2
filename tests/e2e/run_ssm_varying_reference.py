# Maximum likelihood references for run_ssm_varying_test.cpp (run from the repository root):
# the log UK driver deaths as a random walk level plus white noise, the level's disturbance
# variance exp(a) (1 + month / 12) computed from each observation's month. The variance of the
# step from time point t to t + 1 is the one of observation t + 1's month; the level is diffuse.
import warnings, numpy as np, pandas as pd
warnings.simplefilter("ignore")
from statsmodels.tsa.statespace.mlemodel import MLEModel
d = pd.read_csv('examples/data/ukdriverdeaths_month.csv')
y = d['logdeaths'].to_numpy(float); month = d['month'].to_numpy(float); n = len(y)
scale = 1 + month / 12
class Varying(MLEModel):
    def __init__(self):
        super().__init__(y, k_states=1, k_posdef=1)
        self['design', 0, 0] = 1.0
        self['transition', 0, 0] = 1.0
        self['selection', 0, 0] = 1.0
        self.ssm.initialize_diffuse()
    @property
    def start_params(self):
        return [np.log(1e-3), 1e-2]
    def transform_params(self, u):
        return np.r_[u[0], np.exp(u[1])]
    def untransform_params(self, p):
        return np.r_[p[0], np.log(p[1])]
    def update(self, params, **kw):
        params = super().update(params, **kw)
        q = np.exp(params[0]) * np.r_[scale[1:], scale[-1]]
        self['state_cov'] = q.reshape(1, 1, n)
        self['obs_cov', 0, 0] = params[1]
m = Varying()
r = m.fit(disp=False, method='nm', maxiter=5000)
r = m.fit(r.params, disp=False, method='bfgs', gtol=1e-9)
print('a %.10g irregular %.10g llf %.8f' % (r.params[0], r.params[1], r.llf))
# The same model with the level's variance fixed at 0.0066 (1 + month / 12): only the
# irregular variance is estimated.
class Fixed(Varying):
    @property
    def start_params(self):
        return [1e-2]
    def transform_params(self, u):
        return np.exp(u)
    def untransform_params(self, p):
        return np.log(p)
    def update(self, params, **kw):
        params = MLEModel.update(self, params, **kw)
        self['state_cov'] = (0.0066 * np.r_[scale[1:], scale[-1]]).reshape(1, 1, n)
        self['obs_cov', 0, 0] = params[0]
f = Fixed()
rf = f.fit(disp=False, method='bfgs', gtol=1e-9)
print('fixed: irregular %.10g llf %.8f' % (rf.params[0], rf.llf))
# An ARMA(1) trend with AR coefficient 0.5 and variance exp(a) (1 + month / 12) beside a random
# walk level of variance 0.0001 and white noise of variance 0.001: the ARMA state starts from its
# stationary variance at the first observation's value, v_1 / 0.75; only a is estimated.
from statsmodels.tsa.statespace.initialization import Initialization
from scipy.optimize import minimize_scalar
def arma_loglike(a):
    v = np.exp(a) * scale
    m = MLEModel(y, k_states=2, k_posdef=2)
    m['design'] = np.array([[1.0, 1.0]])
    m['transition'] = np.diag([1.0, 0.5])
    m['selection'] = np.eye(2)
    m['obs_cov', 0, 0] = 0.001
    Q = np.zeros((2, 2, n)); Q[0, 0] = 0.0001; Q[1, 1] = np.r_[v[1:], v[-1]]
    m['state_cov'] = Q
    init = Initialization(2); init.set((0, 1), 'diffuse')
    init.set((1, 2), 'known', constant=[0.0], stationary_cov=np.array([[v[0] / 0.75]]))
    m.ssm.initialization = init
    return m.ssm.loglike()
ra = minimize_scalar(lambda a: -arma_loglike(a), bracket=(-6, -4.8, -3.5), tol=1e-12)
print('arma: a %.10g llf %.8f' % (ra.x, -ra.fun))
