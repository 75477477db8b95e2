# The expected log likelihoods of tests/e2e/run_ssm_general_blocks_test.cpp (statsmodels) at
# fixed parameters: covariance options that are full matrices given by rows, and a diagonal
# transition of program variables. Run from the repository's root:
# python3 tests/e2e/run_ssm_general_blocks_reference.py
import numpy as np, pandas as pd
from statsmodels.tsa.statespace.mlemodel import MLEModel
from statsmodels.tsa.statespace.initialization import Initialization
ex = 'examples/data/'
# 1. LakeHuron's centred levels: y = s1 + e, T = [[.6, .2], [1, 0]], COV(G)=(.5 .1 .1 .3),
#    the start s ~ N(0, COV1(G)=(2 .5 .5 1)), e of variance 0.01.
y = pd.read_csv(ex + 'lakehuron.csv')['centred'].values
m = MLEModel(y, k_states=2)
m['design'] = np.array([[1.0, 0]]); m['obs_cov'] = np.array([[0.01]])
m['transition'] = np.array([[.6, .2], [1, 0]]); m['selection'] = np.eye(2)
m['state_cov'] = np.array([[.5, .1], [.1, .3]])
m.ssm.initialize_known(np.zeros(2), np.array([[2, .5], [.5, 1]]))
print('general', repr(m.ssm.filter().llf))
# 2. The seat-belt series (log front, log rear): a bivariate random walk level with the
#    disturbance covariance COV(G)=(3e-3 1e-3 1e-3 2e-3), diffuse start, white noise of
#    variances 4e-3 and 5e-3. The listing's diffuse log likelihood leaves out the
#    -1/2 log(2 pi) of each diffuse element that statsmodels' exact diffuse likelihood keeps.
d = pd.read_csv(ex + 'seatbelts.csv')[['logfront', 'logrear']].values
m = MLEModel(d, k_states=2)
m['design'] = np.eye(2); m['obs_cov'] = np.diag([4e-3, 5e-3])
m['transition'] = np.eye(2); m['selection'] = np.eye(2)
m['state_cov'] = np.array([[3e-3, 1e-3], [1e-3, 2e-3]])
m.ssm.initialization = Initialization(2, 'diffuse')
llf = m.ssm.filter().llf
print('rw2', repr(llf), repr(llf + 2 * 0.5 * np.log(2 * np.pi)))
# 3. The seat-belt series again: a general block of two states with the diagonal transition
#    T(D)=(a b) of program variables a = 1/(1 + exp(-p1)), b = 1/(1 + exp(-p2)) at p1 = 8,
#    p2 = 6, the disturbance variances COV(D) 1e-3 and 2e-3, both states diffuse (A1(2)),
#    each series observing one state with white noise of variances 4e-3 and 5e-3.
a, b = 1 / (1 + np.exp(-8.0)), 1 / (1 + np.exp(-6.0))
m = MLEModel(d, k_states=2)
m['design'] = np.eye(2); m['obs_cov'] = np.diag([4e-3, 5e-3])
m['transition'] = np.diag([a, b]); m['selection'] = np.eye(2)
m['state_cov'] = np.diag([1e-3, 2e-3])
m.ssm.initialization = Initialization(2, 'diffuse')
llf = m.ssm.filter().llf
print('diagonal T', repr(llf + 2 * 0.5 * np.log(2 * np.pi)))
