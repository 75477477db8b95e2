# References for run_ssm_datasets_test.cpp (run from the repository root): the Nile flow as a
# random walk level plus white noise with an exact diffuse initial level, fitted by statsmodels'
# exact maximum likelihood; at its estimates the one-step-ahead predictions with their
# variances, the smoothed level with its variance, the smoothed level disturbance with its
# variance, and the auxiliary (additive outlier) residuals u_t / D_t with variance 1 / D_t.
import warnings, numpy as np, pandas as pd
warnings.simplefilter("ignore")
from statsmodels.tsa.statespace.mlemodel import MLEModel
y = pd.read_csv('examples/data/nile.csv')['flow'].to_numpy(float)
class Level(MLEModel):
    def __init__(self):
        super().__init__(y, k_states=1, k_posdef=1)
        self['design', 0, 0] = self['transition', 0, 0] = self['selection', 0, 0] = 1.0
        self.ssm.initialize_diffuse()
    start_params = [1000.0, 15000.0]
    def transform_params(self, u): return u ** 2
    def untransform_params(self, p): return p ** 0.5
    def update(self, params, **kw):
        params = super().update(params, **kw)
        self['state_cov', 0, 0], self['obs_cov', 0, 0] = params
m = Level()
r = m.fit(disp=False, method='nm', maxiter=5000)
r = m.fit(r.params, disp=False, method='bfgs', gtol=1e-10)
print('params (level, irregular):', repr(r.params))
f = r.filter_results; s = r.smoother_results
pred = f.forecasts[0]; pvar = f.forecasts_error_cov[0, 0]
sm = s.smoothed_state[0]; smv = s.smoothed_state_cov[0, 0]
eta = s.smoothed_state_disturbance[0]; etav = s.smoothed_state_disturbance_cov[0, 0]
u = s.smoothing_error[0]; D = s.scaled_smoothed_estimator_cov  # not used directly
# Auxiliary residual of an additive outlier at t: u_t / D_t with variance 1 / D_t, where u_t and
# D_t are the smoothing error and its variance (Durbin and Koopman, section 2.5.3): the
# disturbance smoother gives eps_hat = H u and Var(eps_hat) = H - H D H.
H = r.params[1]
epsv = s.smoothed_measurement_disturbance_cov[0, 0]
Dt = (H - epsv) / H ** 2
ao = s.smoothed_measurement_disturbance[0] / H / Dt
for t in (1, 2, 27, 28, 42, 99):
    print(t + 1, repr(pred[t]), repr(pvar[t]), repr(sm[t]), repr(smv[t]), repr(eta[t]),
          repr(etav[t]), repr(ao[t]), repr(1 / Dt[t]))
# The diffuse vector (the initial level) estimated from all the data, and its variance.
print('initial level:', repr(sm[0]), repr(smv[0]))
# The diffuse vector as the procedure's filter estimates it: the initial level is the diffuse
# coefficient d plus an initial disturbance of variance 1 (the unit initial variance the
# procedure gives a lone diffuse trend); generalized least squares over the augmented filter.
q, h = r.params
a, P, A, S, sv = 0.0, 1.0, 1.0, 0.0, 0.0
for yt in y:
    F = P + h; v = yt - a
    S += A * A / F; sv += A * v / F
    K = P / F; a += K * v; A -= K * A; P = P - K * P + q
print('diffuse estimate:', repr(sv / S), repr(1 / S))
# A local linear trend with given variances (level 1400, slope 10, irregular 15000), exact
# diffuse: smoothed states with their covariances, predictions, and smoothed disturbances.
m2 = MLEModel(y, k_states=2, k_posdef=2)
m2['design'] = np.array([[1.0, 0.0]]); m2['transition'] = np.array([[1.0, 1.0], [0.0, 1.0]])
m2['selection'] = np.eye(2); m2['state_cov'] = np.diag([1400.0, 10.0]); m2['obs_cov', 0, 0] = 15000.0
m2.ssm.initialize_diffuse()
s2 = m2.smooth([]).smoother_results
for t in (0, 2, 50, 99):
    V = s2.smoothed_state_cov[:, :, t]
    print(t + 1, repr(s2.smoothed_state[0, t]), repr(s2.smoothed_state[1, t]), repr(V[0, 0]),
          repr(V[1, 0]), repr(V[1, 1]))
for t in (1, 49):
    E = s2.smoothed_state_disturbance_cov[:, :, t]
    print('disturbance of obs', t + 2, repr(s2.smoothed_state_disturbance[0, t]),
          repr(s2.smoothed_state_disturbance[1, t]), repr(E[0, 0]), repr(E[1, 0]), repr(E[1, 1]))
f2 = m2.smooth([]).filter_results
print('prediction of obs 3:', repr(f2.forecasts[0, 2]), repr(f2.forecasts_error_cov[0, 0, 2]))
# The Nile flow with the flows of observations 22-41 missing, at variances level 1469.1 and
# irregular 15099, exact diffuse: the smoothed value of a missing flow is the smoothed level, with
# the level's smoothed variance.
import statsmodels.api as smapi
gaps = y.copy(); gaps[21:41] = np.nan
rg = smapi.tsa.UnobservedComponents(gaps, level='llevel', use_exact_diffuse=True).smooth(
    [15099.0, 1469.1])
for t in (21, 30, 40):
    print('missing obs', t + 1, repr(rg.smoothed_state[0, t]), repr(rg.smoothed_state_cov[0, 0, t]))
# The basic structural model of the log airline passengers at fixed variances (irregular 2e-4,
# level 3e-4, slope 1e-6, season 4e-6), exact diffuse: the trend (the level), the season (the sum
# of the cosine states) and the signal (level plus season), each smoothed and one step ahead,
# with variances g'Vg in the full state covariances (freq_seasonal's smoothed_cov adds only the
# diagonal).
air = pd.read_csv('examples/data/airline_log.csv').iloc[:, 1].to_numpy(float)
bsm = smapi.tsa.UnobservedComponents(air, level='lltrend', freq_seasonal=[{'period': 12}],
                                     irregular=True, use_exact_diffuse=True)
rb = bsm.smooth([2e-4, 3e-4, 1e-6, 4e-6])
season = bsm.ssm['design'][0].copy(); season[:2] = 0
level = np.zeros_like(season); level[0] = 1
for name, g in (('level', level), ('season', season), ('signal', level + season)):
    for t in (0, 11, 71, 143):
        V, P = rb.smoothed_state_cov[:, :, t], rb.predicted_state_cov[:, :, t]
        print(name, t + 1, repr(g @ rb.smoothed_state[:, t]), repr(np.sqrt(g @ V @ g)),
              repr(g @ rb.predicted_state[:, t]), repr(np.sqrt(g @ P @ g)))
# The Nile flow with a lag of itself (coefficient 0.3): the irregular is held in the state. With
# the first flow's lag unknown the first observation says nothing; from the second on the model
# is the local level of z_t = y_t - 0.3 y_(t-1): its smoothed irregular and level.
z = y[1:] - 0.3 * y[:-1]
rz = smapi.tsa.UnobservedComponents(z, level='llevel', use_exact_diffuse=True).smooth(
    [15099.0, 1469.1])
e, ev = rz.smoothed_measurement_disturbance.ravel(), rz.smoothed_measurement_disturbance_cov.ravel()
for t in (0, 1, 49, 98):
    print('lagged obs', t + 2, repr(e[t]), repr(np.sqrt(ev[t])), repr(rz.smoothed_state[0, t]))
