"""Reference values of the computation extension's tests: statsmodels' UnobservedComponents
with exact diffuse initialisation, fitted by maximum likelihood on the Nile series (local level)
and on the log airline series (level, slope, trigonometric monthly season, irregular).
statsmodels counts -0.5 log 2 pi for every observation, the engine's diffuse likelihood for the
observations less the diffuse elements. Run: /usr/bin/python3 tests/ucengine/pelt_reference.py"""
import numpy as np
import statsmodels.api as sm


def column(name):
    return np.loadtxt(f"examples/data/{name}", delimiter=",", skiprows=1, usecols=1)


def show(title, model, lead, states):
    res = model.fit(disp=False, method="nm", maxiter=20000)
    res = model.fit(res.params, disp=False, method="bfgs", maxiter=2000)
    fc = res.get_forecast(lead)
    print(title)
    print("  params", [f"{p:.10g}" for p in res.params])
    print("  llf", f"{res.llf:.10g}")
    print("  forecast leads 1, last", f"{fc.predicted_mean[0]:.10g}", f"{fc.predicted_mean[-1]:.10g}")
    print("  se leads 1, last", f"{fc.se_mean[0]:.10g}", f"{fc.se_mean[-1]:.10g}")
    for t in (0, 27, len(model.endog) - 1):
        print(f"  smoothed states at {t}", [f"{res.smoothed_state[i, t]:.10g}" for i in states],
              [f"{res.smoothed_state_cov[i, i, t]:.10g}" for i in states])


show("Nile local level", sm.tsa.UnobservedComponents(column("nile.csv"), "llevel",
                                                     use_exact_diffuse=True), 10, [0])
show("log airline BSM (trigonometric season)",
     sm.tsa.UnobservedComponents(np.log(column("airline.csv")), "lltrend",
                                 freq_seasonal=[{"period": 12}], use_exact_diffuse=True), 12, [0, 1])

# Additive-outlier statistics of the Nile local level at the estimates: with the smoothed
# observation disturbance e_t = H u_t and its variance H - H D_t H, the smoothing error is
# u_t = e_t / H with variance D_t = (H - Var e_t) / H^2; the outlier's estimate is u_t / D_t,
# its variance 1 / D_t and its chi-square u_t^2 / D_t.
model = sm.tsa.UnobservedComponents(column("nile.csv"), "llevel", use_exact_diffuse=True)
res = model.smooth([15098.52345, 1469.174363])
H = 15098.52345
e = res.smoothed_measurement_disturbance.ravel()
v = res.smoothed_measurement_disturbance_cov[0, 0]
u, D = e / H, (H - v) / H**2
print("Nile additive outliers (t, estimate, variance, chi-square)")
for t in (0, 28, 42, 99):
    print(" ", t, f"{u[t] / D[t]:.10g}", f"{1 / D[t]:.10g}", f"{u[t]**2 / D[t]:.10g}")
print("  irregular at t = 99: chi-square", f"{e[99]**2 / (H - v[99]):.10g}")

# Level-shift statistics of the Nile local level at the estimates. A shift of the level at t is
# the level disturbance eta_(t-1) of statsmodels' alpha_t = alpha_(t-1) + eta_(t-1): with the
# smoothed disturbance Q r and its variance Q - Q N Q, the cumulant is r = eta / Q with variance
# N = (Q - Var eta) / Q^2; the shift's estimate is r / N, its variance 1 / N, its chi-square
# r^2 / N. The largest chi-square is the known fall of the flow from 1899 (t = 28).
Q = 1469.174363
eta = res.smoothed_state_disturbance.ravel()
w = res.smoothed_state_disturbance_cov[0, 0]
r, N = (eta / Q)[:-1], ((Q - w) / Q**2)[:-1]  # the last disturbance lies beyond the data
chi = r**2 / N
print("Nile level shifts (t, estimate, variance, chi-square); largest at t =", int(np.argmax(chi)) + 1)
for t in (1, 2, 28, 29, 99):
    s = t - 1
    print(" ", t, f"{r[s] / N[s]:.10g}", f"{1 / N[s]:.10g}", f"{chi[s]:.10g}")

# Season breaks of the log airline model at the estimates: statsmodels' trigonometric season
# holds 12 states (the cosine and sine of each harmonic; the sine of the 6th is never observed,
# so its cumulant and variance are 0), the engine's 11: the chi-square r' N^+ r is the same in
# either basis. With Q = s I on the season's states, r = eta / s and N = (s I - Var eta) / s^2.
air = sm.tsa.UnobservedComponents(np.log(column("airline.csv")), "lltrend",
                                  freq_seasonal=[{"period": 12}], use_exact_diffuse=True)
params = [2.343554076e-4, 2.982774418e-4, 0.0, 3.557693507e-6]
ares = air.smooth(params)
s = params[3]
block = slice(2, 14)
print("log airline season breaks (t, chi-square, rank); largest at t =", end=" ")
chis = []
for t in range(1, 144):
    eta = ares.smoothed_state_disturbance[block, t - 1]
    V = ares.smoothed_state_disturbance_cov[block, block, t - 1]
    r, N = eta / s, (s * np.eye(12) - V) / s**2
    chis.append((r @ np.linalg.pinv(N, rcond=1e-9) @ r, np.linalg.matrix_rank(N, tol=1e-6 * np.abs(N).max())))
print(1 + int(np.argmax([c for c, _ in chis])))
for t in (13, 30, 100, 143):
    print(" ", t, f"{chis[t - 1][0]:.10g}", chis[t - 1][1])
