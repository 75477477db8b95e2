# Reference values of tests/e2e/run_ssm_damping_test.cpp: the exact diffuse log likelihood of
# the Nile flow under a damped local linear trend y = mu + e, mu' = mu + beta + eta,
# beta' = phi beta + zeta, with the level diffuse and the slope started from its stationary
# variance q2 / (1 - phi^2), the damping taken as 0.9999 when phi is 1 or more (statsmodels'
# state space model with that initialization).
#     /usr/bin/python3 tests/e2e/run_ssm_damping_reference.py
import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.initialization import Initialization

y = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)


def loglike(phi, level, slope, noise):
    m = sm.tsa.statespace.MLEModel(y, k_states=2, k_posdef=2)
    m['design'] = np.array([[1.0, 0.0]])
    m['obs_cov'] = np.array([[noise]])
    m['transition'] = np.array([[1.0, 1.0], [0.0, phi]])
    m['selection'] = np.eye(2)
    m['state_cov'] = np.diag([level, slope])
    c = phi if abs(phi) < 1 else np.sign(phi) * 0.9999
    init = Initialization(2)
    init.set(0, 'diffuse')
    init.set(1, 'known', constant=[0.0], stationary_cov=[[slope / (1 - c * c)]])
    m.ssm.initialization = init
    # statsmodels counts log 2 pi for all 100 values, the procedure for the 99 after the level.
    return m.loglike([]) + 0.5 * np.log(2 * np.pi)


for phi in (1.0, 1.5, 0.5):
    print(phi, repr(loglike(phi, 1500.0, 2.0, 15000.0)))
