#!/usr/bin/env python3
"""Reference maximum-likelihood fits for the UCM estimation tests: statsmodels'
UnobservedComponents with exact diffuse initialisation (use_exact_diffuse=True), fitted by
BFGS from several starts to a tight tolerance. The standard errors are the square roots of the
diagonal of the inverse of minus the Hessian of statsmodels' log likelihood in the variances,
by central differences (relative step 1e-3; a variance on its zero boundary is left out).
The Nile fit is also R's StructTS(Nile, "level"): variances 15099 and 1469.1.
"""
import warnings

import numpy as np
import pandas as pd
import statsmodels.api as sm

warnings.simplefilter("ignore")
data = __file__.rsplit("/tests/", 1)[0] + "/examples/data/"


def column(name, index=1):
    return pd.read_csv(data + name).iloc[:, index].values.astype(float)


def best_fit(model):
    best = None
    for scale in (1.0, 0.1, 10.0):
        start = np.asarray(model.start_params, float) * scale
        res = model.fit(start_params=start, method="bfgs", maxiter=2000, gtol=1e-10, disp=False)
        if best is None or res.llf > best.llf:
            best = res
    return best


def hessian(f, p):
    k = len(p)
    h = 1e-3 * np.abs(p)
    out = np.zeros((k, k))
    for i in range(k):
        for j in range(k):
            ei = np.zeros(k)
            ej = np.zeros(k)
            ei[i] = h[i]
            ej[j] = h[j]
            out[i, j] = (f(p + ei + ej) - f(p + ei - ej) - f(p - ei + ej) + f(p - ei - ej)) / (
                4 * h[i] * h[j])
    return out


def show(label, model):
    res = best_fit(model)
    params = np.asarray(res.params, float)
    interior = [i for i in range(len(params)) if params[i] > 1e-12]

    def loglike_interior(q):
        full = params.copy()
        full[interior] = q
        return model.loglike(full)

    se = np.sqrt(np.diag(np.linalg.inv(-hessian(loglike_interior, params[interior]))))
    print(label)
    print("  params", [f"{p:.10g}" for p in params])
    print("  se (interior params)", [f"{p:.6g}" for p in se])
    print(f"  llf {res.llf:.12g} nobs {model.nobs} diffuse {model.k_states}")


show("Nile local level", sm.tsa.UnobservedComponents(column("nile.csv"), "llevel",
                                                     use_exact_diffuse=True))
show("log airline basic structural (trigonometric season)",
     sm.tsa.UnobservedComponents(np.log(column("airline.csv")), "lltrend",
                                 freq_seasonal=[{"period": 12}], use_exact_diffuse=True))

deaths = np.log(column("ukdriverdeaths.csv"))[:192]  # 1969-1984, the observed months
law = column("ukdriverdeaths.csv", 2)[:192]
show("log UK driver deaths, level and the seat-belt law (its coefficient a diffuse state)",
     sm.tsa.UnobservedComponents(deaths, "llevel", exog=law, mle_regression=False,
                                 use_exact_diffuse=True))


def law_with_season():
    """log UK driver deaths: irregular, level, trigonometric monthly season and the seat-belt
    law with its coefficient a diffuse state; the coefficient and its standard error are the
    final smoothed state and the root of its variance at the estimates."""
    model = sm.tsa.UnobservedComponents(deaths, "llevel", freq_seasonal=[{"period": 12}],
                                        exog=law, mle_regression=False, use_exact_diffuse=True)
    res = best_fit(model)
    k = model.k_states - 1
    print("log UK driver deaths, level, trigonometric season and the law")
    print("  params", [f"{p:.9g}" for p in res.params], f"llf {res.llf:.12g}")
    print(f"  law {res.smoothed_state[k, -1]:.9g} se {np.sqrt(res.smoothed_state_cov[k, k, -1]):.9g}")


law_with_season()

def lynx_cycle():
    """log10 lynx, level and a damped stochastic cycle started from its stationary
    distribution (the engine's start; statsmodels' UnobservedComponents would start it diffuse):
    the generic MLEModel of ucm_likelihood_reference.py, maximised with scipy's L-BFGS-B over
    log variances, damping and frequency from several starts."""
    from scipy.optimize import minimize
    from statsmodels.tsa.statespace.initialization import Initialization
    from statsmodels.tsa.statespace.mlemodel import MLEModel

    y = np.log10(column("lynx.csv"))

    def loglike(q):
        h, level, s2 = np.exp(q[:3])
        rho, lam = q[3], q[4]
        a, e = rho * np.cos(lam), rho * np.sin(lam)
        model = MLEModel(y, k_states=3, k_posdef=3)
        model["design"] = np.array([[1.0, 1.0, 0.0]])
        model["transition"] = np.array([[1, 0, 0], [0, a, e], [0, -e, a]])
        model["selection"] = np.eye(3)
        model["state_cov"] = np.diag([level, s2, s2])
        model["obs_cov"] = np.array([[h]])
        init = Initialization(3)
        init.set(0, "diffuse")
        init.set((1, 3), "known", constant=np.zeros(2), stationary_cov=s2 / (1 - rho**2) * np.eye(2))
        model.ssm.initialization = init
        return model.loglike([])

    best = None
    for start in ([-3, -7, -3, 0.8, 0.66], [-4, -5, -2, 0.9, 0.6], [-2, -8, -4, 0.7, 0.7]):
        res = minimize(lambda q: -loglike(q), start, method="L-BFGS-B",
                       bounds=[(-30, 5)] * 3 + [(1e-6, 0.99999), (0.05, 3.1)],
                       options={"ftol": 1e-15, "gtol": 1e-10, "maxiter": 5000})
        if best is None or res.fun < best.fun:
            best = res
    q = best.x
    print("log10 lynx, level and damped stationary cycle")
    print("  irregular, level, cycle variance", [f"{v:.8g}" for v in np.exp(q[:3])])
    print(f"  damping {q[3]:.8g} period {2 * np.pi / q[4]:.8g}")
    print(f"  llf {-best.fun:.12g} nobs {len(y)} diffuse 1")


lynx_cycle()


def start_values(y, slope, season=0):
    """The engine's start rule: V, the population variance of the series less its mean (or its
    least-squares line with a slope); irregular 0.8 V, level and slope 0.3 V; a season of length
    s half the population variance of the lag-s differences of those residuals."""
    t = np.arange(len(y))
    if slope:
        X = np.column_stack([np.ones_like(t, float), t])
        r = y - X @ np.linalg.lstsq(X, y, rcond=None)[0]
    else:
        r = y - y.mean()
    V = r.var()
    out = {"irregular": 0.8 * V, "level": 0.3 * V}
    if slope:
        out["slope"] = 0.3 * V
    if season:
        out["season"] = 0.5 * (r[season:] - r[:-season]).var()
    return out


print("start values, Nile level:", start_values(column("nile.csv"), False))
print("start values, log airline BSM:", start_values(np.log(column("airline.csv")), True, 12))
