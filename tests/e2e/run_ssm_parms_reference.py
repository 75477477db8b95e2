# Maximum likelihood references for run_ssm_parms_test.cpp (run from the repository root):
# the Nile local level model, and the Nile flow as b times a unit-variance random walk plus
# white noise, both with a diffuse initial state.
import numpy as np, pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.mlemodel import MLEModel
y = pd.read_csv('examples/data/nile.csv')['flow'].to_numpy(float)
# Local level, exact diffuse initialisation.
m = sm.tsa.UnobservedComponents(y, 'llevel')
m.ssm.initialize_diffuse()
r = m.fit(disp=False, method='nm', maxiter=5000)
r = m.fit(r.params, disp=False, method='bfgs')
print('llevel', r.params, r.llf, 'theta', np.log(r.params[0]) / 2)
# y = b * mu + e, mu a random walk with unit variance, diffuse.
class Scaled(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=1, k_posdef=1)
        self['transition', 0, 0] = 1.0
        self['selection', 0, 0] = 1.0
        self['state_cov', 0, 0] = 1.0
        self.ssm.initialize_diffuse()
    @property
    def start_params(self):
        return [30.0, 15000.0]
    def update(self, params, **kw):
        self['design', 0, 0] = params[0]
        self['obs_cov', 0, 0] = params[1]
s = Scaled(y)
rs = s.fit(disp=False, method='nm', maxiter=5000)
rs = s.fit(rs.params, disp=False, method='bfgs')
print('scaled', rs.params, rs.llf, 'b^2', rs.params[0]**2)
# Front and rear seat casualties (logs) on a common AR(1) factor with unit disturbance variance,
# diffuse start, loadings l1 and l2, irregular variances e1 and exp(lv2) l2^2
# (run_ssm_parms_test.cpp, ALoadingFactorModelReachesTheMaximumAtBothScales).
d = pd.read_csv('examples/data/seatbelts.csv')
Y = d[['logfront', 'logrear']].to_numpy(float)
class Factor(MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=1, k_posdef=1)
        self['selection', 0, 0] = 1.0
        self['state_cov', 0, 0] = 1.0
        self.ssm.initialize_diffuse()
    def update(self, p, **kw):
        l1, l2, phi, lv2, e1 = p
        self['design'] = np.array([[l1], [l2]])
        self['transition', 0, 0] = phi
        self['obs_cov'] = np.diag([e1, np.exp(lv2) * l2 * l2])
from scipy.optimize import minimize
f = Factor(Y)
objective = lambda p: -f.loglike(p) if p[4] > 0 and abs(p[2]) < 1.5 else 1e10
x = np.array([0.1, 0.1, 0.9, 0.0, 0.01])
for _ in range(3):
    x = minimize(objective, x, method='Nelder-Mead',
                 options={'xatol': 1e-12, 'fatol': 1e-12, 'maxiter': 40000, 'maxfev': 80000}).x
r = minimize(objective, x, method='BFGS', options={'gtol': 1e-9})
# llf counts log 2 pi for the diffuse value too: the listing's diffuse log likelihood is
# llf + 0.5 log 2 pi.
print('factor', r.x, -r.fun + 0.5 * np.log(2 * np.pi))
# -> [0.12010266 0.10691789 0.99974452 1.05013639 0.00311283] 154.22015329193252
# The data times 1000 at the maximum times its scales: llf differs by -384 log 1000.
s = np.array([1000, 1000, 1, 1, 1e6])
print('factor scaled', Factor(Y * 1000).loglike(r.x * s) - f.loglike(r.x), -384 * np.log(1000))
