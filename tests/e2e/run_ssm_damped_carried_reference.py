# Reference values of RunSsmScaleTest.AStepThatADampedStateCarriesDoesNotSetTheScaleOfTheVariances
# (tests/e2e/run_ssm_scale_test.cpp): the Nile flow plus J 0.5^(t - 1899) from 1899 on, as a
# random-walk level, an AR(1) state of fixed transition 0.5 whose W= pulse in 1899 carries the
# jump (its coefficient diffuse), and an irregular. The pulse's coefficient b reaches the flow
# as b g_t with g_t = 0.5^(t - 1899) from 1899 on, so the model is the one below with g as the
# loading of a constant state of diffuse start, whatever J: its maximum does not depend on J.
# The level, the AR(1) state (its start diffuse, as A1(1) gives it) and the coefficient are
# diffuse; statsmodels' exact diffuse filter, fitted from three starts by Nelder-Mead then BFGS.
#     /usr/bin/python3 tests/e2e/run_ssm_damped_carried_reference.py
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy.optimize import minimize
from statsmodels.tsa.statespace.initialization import Initialization

nile = pd.read_csv('examples/data/nile.csv')
flow = nile.flow.to_numpy(float)
year = pd.to_datetime(nile.date).dt.year.to_numpy()
g = np.where(year >= 1899, 0.5 ** (year - 1899.0), 0.0)
n = len(flow)


class Model(sm.tsa.statespace.MLEModel):
    def __init__(self, y):
        super().__init__(y, k_states=3, k_posdef=2)
        Z = np.zeros((1, 3, n))
        Z[0, 0, :], Z[0, 1, :], Z[0, 2, :] = 1.0, 1.0, g
        self['design'] = Z
        self['transition'] = np.diag([1.0, 0.5, 1.0])
        self['selection'] = np.array([[1.0, 0], [0, 1.0], [0, 0]])
        init = Initialization(3)
        for i in range(3):
            init.set(i, 'diffuse')
        self.ssm.initialization = init

    def update(self, params, **kwargs):
        params = super().update(params, **kwargs)
        self['state_cov'] = np.diag(params[:2])
        self['obs_cov'] = np.array([[params[2]]])


m = Model(flow)
best = None
for start in ([500, 8000, 8000], [1000, 1000, 15000], [100, 20000, 2000]):
    r = minimize(lambda z: -m.loglike(np.exp(z)), np.log(start), method='Nelder-Mead',
                 options={'xatol': 1e-12, 'fatol': 1e-13, 'maxiter': 40000, 'maxfev': 40000})
    r = minimize(lambda z: -m.loglike(np.exp(z)), r.x, method='BFGS', options={'gtol': 1e-10})
    if best is None or r.fun < best.fun:
        best = r
# statsmodels counts log 2 pi for all 100 values, the procedure's diffuse likelihood for the 97
# after the three diffuse elements.
print(np.exp(best.x).tolist(), -best.fun + 1.5 * np.log(2 * np.pi))
# [536.1015457274808, 7681.525601691605, 8272.893070758371] -616.7891380490854
# (level, AR(1) state, irregular; in units u the variances times u^2, the likelihood less
# 97 log u)
