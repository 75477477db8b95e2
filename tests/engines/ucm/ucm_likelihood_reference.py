#!/usr/bin/env python3
"""Reference log likelihoods for the UCM likelihood tests: statsmodels' UnobservedComponents
with exact diffuse initialisation (use_exact_diffuse=True), at the parameter values the tests
give. statsmodels counts -0.5 log 2 pi for every observation, the diffuse likelihood of the
engine for the observations less the diffuse elements, so the tests add 0.5 b log 2 pi.

statsmodels' UnobservedComponents starts every state diffuse, also a stationary cycle or
autoregression; the engine starts those from their stationary distribution. For the models
with a cycle or an autoregression the reference is therefore statsmodels' generic state space
model (MLEModel) with the same matrices and a mixed initialisation: the level (and the
regression coefficient) exact diffuse, the stationary block from its stationary covariance
(sigma2 / (1 - rho^2) I for the cycle, sigma2 / (1 - phi^2) for the AR(1)).
"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm
from statsmodels.tsa.statespace.initialization import Initialization
from statsmodels.tsa.statespace.mlemodel import MLEModel

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"


def series(name, column=1):
    return pd.read_csv(data + name).iloc[:, column].values.astype(float)


def show(label, model, params):
    print(f"{label}: llf = {model.loglike(np.asarray(params, float)):.15g} over {model.nobs}")


nile = series("nile.csv")
show("Nile local level", sm.tsa.UnobservedComponents(nile, "llevel", use_exact_diffuse=True),
     [15099.0, 1469.1])

air = np.log(series("airline.csv"))
show("log airline, level, slope, trigonometric season",
     sm.tsa.UnobservedComponents(air, "lltrend", freq_seasonal=[{"period": 12}],
                                 use_exact_diffuse=True),
     [1.3e-4, 7e-4, 1e-6, 6.4e-5])



def mixed(y, design, transition, state_cov, obs_var, diffuse, stationary_cov):
    """A time-varying design (n by k) or a fixed one; the states in `diffuse` exact diffuse,
    the others from the given stationary covariance."""
    k = transition.shape[0]
    model = MLEModel(y, k_states=k, k_posdef=k)
    model["design"] = design.T[None, :, :] if design.ndim == 2 else design[None, :]
    model["transition"] = transition
    model["selection"] = np.eye(k)
    model["state_cov"] = state_cov
    model["obs_cov"] = np.array([[obs_var]])
    init = Initialization(k)
    stationary = [i for i in range(k) if i not in diffuse]
    for i in diffuse:
        init.set(i, "diffuse")
    block = (stationary[0], stationary[-1] + 1)
    init.set(block, "known", constant=np.zeros(len(stationary)), stationary_cov=stationary_cov)
    model.ssm.initialization = init
    return model


lynx = np.log10(series("lynx.csv"))
rho, lam, s2 = 0.85, 2 * np.pi / 9.5, 0.03
a, e = rho * np.cos(lam), rho * np.sin(lam)
cycle = mixed(lynx, np.array([1.0, 1.0, 0.0]), np.array([[1, 0, 0], [0, a, e], [0, -e, a]]),
              np.diag([0.001, s2, s2]), 0.05, [0], s2 / (1 - rho**2) * np.eye(2))
show("log10 lynx, level and damped cycle (irregular 0.05, level 0.001, cycle 0.03, "
     "period 9.5, damping 0.85)", cycle, [])


def lynx_mpmath():
    """The same likelihood by a 50-digit Kalman filter with the level started at variance
    kappa = 1e30: the exact diffuse value is the limit of ll + 0.5 log kappa (error of order
    1 / kappa). statsmodels' value above differs from it by 4e-9; the test uses this one."""
    import mpmath as mp
    mp.mp.dps = 50
    ys = [mp.log10(mp.mpf(int(v))) for v in series("lynx.csv")]
    rho, lam = mp.mpf("0.85"), 2 * mp.pi / mp.mpf("9.5")
    s2, H, level = mp.mpf("0.03"), mp.mpf("0.05"), mp.mpf("0.001")
    a, e = rho * mp.cos(lam), rho * mp.sin(lam)
    T = mp.matrix([[1, 0, 0], [0, a, e], [0, -e, a]])
    Z = mp.matrix([[1, 1, 0]])
    Q = mp.diag([level, s2, s2])
    kappa = mp.mpf(10) ** 30
    x = mp.matrix([0, 0, 0])
    P = mp.diag([kappa, s2 / (1 - rho**2), s2 / (1 - rho**2)])
    ll = 0
    for yt in ys:
        v = yt - (Z * x)[0]
        F = (Z * P * Z.T)[0] + H
        ll += -0.5 * mp.log(2 * mp.pi) - 0.5 * mp.log(F) - 0.5 * v * v / F
        K = P * Z.T / F
        x, P = T * (x + K * v), T * (P - K * F * K.T) * T.T + Q
    return ll + 0.5 * mp.log(kappa)


print(f"  the same by mpmath: {lynx_mpmath()}")

deaths = np.log(series("ukdriverdeaths.csv"))[:192]  # 1969-1984, the observed months
law = series("ukdriverdeaths.csv", 2)[:192]
phi, s2 = 0.6, 0.003
# States: level, AR(1), law coefficient.
design = np.column_stack([np.ones(192), np.ones(192), law])
ar = mixed(deaths, design, np.diag([1.0, phi, 1.0]), np.diag([0.0005, s2, 0.0]), 0.002,
           [0, 2], np.array([[s2 / (1 - phi**2)]]))
show("log UK driver deaths, level, AR(1) 0.6 with variance 0.003, seat-belt law, irregular "
     "0.002, level 0.0005", ar, [])


def dependent_lags(with_input):
    """log10 lynx with a dependent lag y_t = z_t alpha_t + 0.5 y_(t-1): the components alpha
    (irregular 0.05 carried as a state, level 0.001, and a regression coefficient on x_t =
    sin(0.7 t) when with_input) seen through z_t = (1, 1[, x_t]), the dependent value a state
    of its own observed without noise. Written from that definition: the transition to t + 1
    takes the dependent row z_(t+1) T and the disturbance z_(t+1) eta; the level, the
    coefficient and the dependent value start diffuse."""
    y = np.log10(series("lynx.csv"))
    n = len(y)
    x = np.sin(0.7 * np.arange(n))
    m = 3 if with_input else 2
    k = m + 1
    Tc = np.diag([0.0, 1.0] + ([1.0] if with_input else []))
    Qc = np.diag([0.05, 0.001] + ([0.0] if with_input else []))
    T = np.zeros((k, k, n))
    Q = np.zeros((k, k, n))
    for t in range(n):
        z = np.array([1.0, 1.0] + ([x[min(t + 1, n - 1)]] if with_input else []))
        Tt = np.zeros((k, k))
        Tt[:m, :m] = Tc
        Tt[m, :m] = z @ Tc
        Tt[m, m] = 0.5
        Qt = np.zeros((k, k))
        Qt[:m, :m] = Qc
        Qt[m, :m] = Qt[:m, m] = z @ Qc
        Qt[m, m] = z @ Qc @ z
        T[:, :, t], Q[:, :, t] = Tt, Qt
    model = MLEModel(y, k_states=k, k_posdef=k)
    design = np.zeros(k)
    design[m] = 1.0
    model["design"] = design[None, :]
    model["transition"] = T
    model["selection"] = np.eye(k)
    model["state_cov"] = Q
    model["obs_cov"] = np.array([[0.0]])
    init = Initialization(k)
    init.set(0, "known", constant=[0.0], stationary_cov=np.array([[0.05]]))
    for i in range(1, k):
        init.set(i, "diffuse")
    model.ssm.initialization = init
    return model


show("log10 lynx, irregular in the state, level, dependent lag 0.5", dependent_lags(False), [])
show("  the same with the regressor sin(0.7 t)", dependent_lags(True), [])
