# Reference values of tests/e2e/run_ssm_stored_varma_test.cpp: a bivariate VAR(1) and VARMA(1,1)
# observed with white noise, y_t = x_t + e_t, e_t ~ N(0, diag(h1, h2)), on
# examples/data/varma_pair.csv, by statsmodels' VARMAX (the Kalman filter and smoother from the
# stationary distribution of the state). The coefficients are the test's given ones,
#     Phi = [[0.6, 0.2], [-0.1, 0.4]],  Theta = [[0.3, 0], [0.2, 0.25]],
# with the moving average written x_t = Phi x_(t-1) + u_t - Theta u_(t-1) (VARMAX's MA matrix
# is -Theta), the innovation covariance L L' with the lower factor L = [[1, 0], [0.4, 0.7]],
# and h = (0.3, 0.2). Printed: the log likelihood of the first 90 time points (the stored fit)
# and of all 120, and at time points 91, 105 and 120 (the scored span's first, middle and last)
# the one-step prediction of y1 and its standard error, the prediction of y2 given y1 there,
# and the smoothed x1 and the smoothed x2's standard error over all 120.
#     /usr/bin/python3 tests/e2e/run_ssm_stored_varma_reference.py
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter('ignore')
y = pd.read_csv('examples/data/varma_pair.csv')[['y1', 'y2']]
phi = np.array([[0.6, 0.2], [-0.1, 0.4]])
theta = np.array([[0.3, 0.0], [0.2, 0.25]])
factor = np.array([[1.0, 0.0], [0.4, 0.7]])
noise = [0.3, 0.2]


def model(data, q):
    return sm.tsa.VARMAX(data, order=(1, q), trend='n', error_cov_type='unstructured',
                         measurement_error=True, enforce_stationarity=False,
                         enforce_invertibility=False)


def parameters(m, q):
    values = {}
    names = ['y1', 'y2']
    for i in range(2):  # equation i
        for j in range(2):  # lag of series j
            values[f'L1.{names[j]}.{names[i]}'] = phi[i, j]
            if q:
                values[f'L1.e({names[j]}).{names[i]}'] = -theta[i, j]
    values['sqrt.var.y1'] = factor[0, 0]
    values['sqrt.cov.y1.y2'] = factor[1, 0]
    values['sqrt.var.y2'] = factor[1, 1]
    values['measurement_variance.y1'] = noise[0]
    values['measurement_variance.y2'] = noise[1]
    return np.array([values[name] for name in m.param_names])


def second_given_first(res, observed, t):
    """The prediction of y2 at t from the past and y1 at t, the normal conditional mean from the
    filter's one-step prediction of the state and its covariance: a filter that takes a time
    point's responses one at a time predicts the second after it has taken the first."""
    a, P = res.predicted_state[:, t], res.predicted_state_cov[:, :, t]
    return a[1] + P[1, 0] / (P[0, 0] + noise[0]) * (observed[0] - a[0])


for name, q in (('VAR(1)', 0), ('VARMA(1,1)', 1)):
    first = model(y.iloc[:90], q)
    whole = model(y, q)
    fit = first.loglike(parameters(first, q))
    res = whole.smooth(parameters(whole, q))
    print(name, 'log L 1-90', repr(fit), '1-120', repr(res.llf))
    for t in (90, 104, 119):
        print('  t', t + 1,
              'FP_y1', repr(res.forecasts[0, t]),
              'SEFP_y1', repr(np.sqrt(res.forecasts_error_cov[0, 0, t])),
              'FP_y2', repr(second_given_first(res, y.values[t], t)),
              'SM_c1', repr(res.smoothed_state[0, t]),
              'SESM_c2', repr(np.sqrt(res.smoothed_state_cov[1, 1, t])))
# VAR(1) log L 1-90 -237.27104668468868 1-120 -316.07776274572313
#   t 91 FP_y1 0.47365490132448307 SEFP_y1 1.1800588126029137 FP_y2 0.8450274222065026 SM_c1 1.4590920021186742 SESM_c2 0.3784693600503965
#   t 105 FP_y1 0.40993564285715495 SEFP_y1 1.1800588126029137 FP_y2 0.18371523883892024 SM_c1 1.1451948255174718 SESM_c2 0.3784693600503965
#   t 120 FP_y1 0.4948585863453476 SEFP_y1 1.1800588126029137 FP_y2 0.29709139072048574 SM_c1 1.3978245808457435 SESM_c2 0.3836291446598207
# VARMA(1,1) log L 1-90 -258.3113794158709 1-120 -341.57043879934366
#   t 91 FP_y1 0.3879100587026736 SEFP_y1 1.1543248299554212 FP_y2 0.505674410925492 SM_c1 1.442781968522638 SESM_c2 0.3825920139410327
#   t 105 FP_y1 0.3841036054290753 SEFP_y1 1.1543248299554212 FP_y2 0.1297061043663507 SM_c1 1.2102225086730676 SESM_c2 0.38259201394103465
#   t 120 FP_y1 0.36118718716654474 SEFP_y1 1.1543248299554212 FP_y2 0.16544343475882475 SM_c1 1.3715945905388667 SESM_c2 0.3840448991132962
