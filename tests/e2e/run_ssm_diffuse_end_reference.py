# The panel of diffuse_end.tm as a bivariate model (the two rows of a time point are its two
# observations): level/slope local linear trend, a two-element identity-transition STATE block of
# which only the first element is observed, irregular variance 1, all diffuse.
import numpy as np
import statsmodels.api as sm
from statsmodels.tsa.statespace.mlemodel import MLEModel
y = np.array([[3.1, 2.9], [4.2, 3.8], [5.1, 4.7], [6.3, 5.9]])
m = MLEModel(y, k_states=4, k_posdef=4)
m['design'] = np.array([[1., 0, 1, 0], [1., 0, 1, 0]])
m['obs_cov'] = np.eye(2)
m['transition'] = np.array([[1., 1, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
m['selection'] = np.eye(4)
m['state_cov'] = np.eye(4)
m.ssm.initialize_diffuse()
r = m.ssm.smooth()
print("time points", y.shape[0], "diffuse periods", r.nobs_diffuse)
print("forecasts at the last time point", r.forecasts[:, -1])
