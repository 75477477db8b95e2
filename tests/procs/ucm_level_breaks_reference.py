"""Reference of the procedure's level break check on the Nile flows (1871-1970) under the local
level model with the variances held at irregular 15099 and level 1469.1. statsmodels' state
space smoother with exact diffuse initialisation gives the scaled smoothed estimator r_t and
its variance N_t; a shift of the level at observation t + 1 (t from 0) is tested with
x = r_(t-1), m = N_(t-1): estimate x / m, standard error m^-1/2, chi-square x^2 / m.
The additive outlier at observation t + 1 from the smoothed irregular. Also the Gaussian log likelihood of the estimation spans that ESTIMATE SKIPFIRST= and BACK= cut
from each BY group (the flows up to 1920 and from 1921 on).
Run: /usr/bin/python3 tests/procs/ucm_level_breaks_reference.py"""
import numpy as np
import statsmodels.api as sm

data = np.genfromtxt("examples/data/nile.csv", delimiter=",", names=True, dtype=None,
                     encoding=None)
y = data["flow"].astype(float)


def local_level(series):
    mod = sm.tsa.statespace.MLEModel(series, k_states=1, k_posdef=1, initialization="diffuse")
    mod.ssm["design"] = np.ones((1, 1))
    mod.ssm["transition"] = np.ones((1, 1))
    mod.ssm["selection"] = np.ones((1, 1))
    mod.ssm["state_cov"] = np.array([[1469.1]])
    mod.ssm["obs_cov"] = np.array([[15099.0]])
    return mod


res = local_level(y).ssm.smooth()
r, N = res.scaled_smoothed_estimator, res.scaled_smoothed_estimator_cov
print("level shifts (obs, estimate, stderr, chi-square)")
for t in (1, 2, 27, 28, 29, 98, 99):
    x, m = r[0, t - 1], N[0, 0, t - 1]
    print(f"  {t + 1} {x / m:.10g} {m ** -0.5:.10g} {x * x / m:.10g}")

# Additive outliers: u_t = e_t / H from the smoothed irregular e_t, D_t = (H - Var(e_t | y)) / H^2;
# estimate u / D, standard error D^-1/2, chi-square u^2 / D.
H = 15099.0
e = res.smoothed_measurement_disturbance[0]
V = res.smoothed_measurement_disturbance_cov[0, 0]
print("additive outliers (obs, estimate, stderr, chi-square)")
for t in (0, 1, 28, 99):
    u, D = e[t] / H, (H - V[t]) / H ** 2
    print(f"  {t + 1} {u / D:.10g} {D ** -0.5:.10g} {u * u / D:.10g}")

# BY groups: 1871-1920 (50 flows) and 1921-1970 (50 flows); ESTIMATE SKIPFIRST=3 BACK=5
# estimates over observations 4..45 of each group.
for name, part in (("early", y[:50]), ("late", y[50:])):
    span = part[3:45]
    llf = local_level(span).ssm.loglike()
    print(f"{name}: n {len(span)} first {span[0]:.0f} last {span[-1]:.0f} mean {span.mean():.10g}"
          f" std {span.std(ddof=1):.10g} loglike {llf:.10g}")

# FORECAST SKIPFIRST=2 BACK=4 LEAD=3: each group's forecast span is its observations 3..46;
# the first one-step prediction (observation 4) and the three forecasts past the span, with
# their standard errors (the prediction error variance's square root).
for name, part in (("early", y[:50]), ("late", y[50:])):
    span = part[2:46]
    fit = local_level(span).ssm.filter()
    first = (fit.forecasts[0, 1], fit.forecasts_error_cov[0, 0, 1] ** 0.5)
    ahead = local_level(np.concatenate([span, [np.nan] * 3])).ssm.filter()
    lead = [(ahead.forecasts[0, 44 + h], ahead.forecasts_error_cov[0, 0, 44 + h] ** 0.5)
            for h in range(3)]
    print(name, "first", " ".join(f"{v:.10g}" for v in first), "lead",
          " ".join(f"{f:.10g} {s:.10g}" for f, s in lead))
