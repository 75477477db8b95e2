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
