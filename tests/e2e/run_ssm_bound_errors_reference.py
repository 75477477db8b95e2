# Reference values of RunSsmScaleTest.AVarianceOnItsBoundHasNoStandardErrorInAnyUnit: the
# standard errors of the variances left free when one is held on its lower bound
# 1.053671212772351e-08, the inverse of the central-difference Hessian of statsmodels' exact
# diffuse log likelihood over them, at their maximum with the bound variance held.
#     /usr/bin/python3 tests/e2e/run_ssm_bound_errors_reference.py
# nile dam: irregular [16300.58462207] se [2328.65503539]
# airline: irregular, level, season [0.000234503028, 0.000297925818, 3.55872412e-06]
#          se [0.000107972156, 0.000106052436, 1.32368337e-06]
import numpy as np, pandas as pd, statsmodels.api as sm
from scipy.optimize import minimize
B = 1.053671212772351e-08
def hessian(f, x, rel=1e-4):
    k = len(x); H = np.zeros((k, k)); h = rel * np.abs(x)
    for i in range(k):
        for j in range(k):
            def at(si, sj):
                z = x.copy(); z[i] += si * h[i]; z[j] += sj * h[j]; return f(z)
            H[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * h[i] * h[j])
    return H
def constrained(model, full, free, start):
    def ll(v):
        p = full.copy(); p[free] = v; return model.loglike(p)
    r = minimize(lambda z: -ll(np.exp(z)), np.log(start), method='Nelder-Mead',
                 options={'xatol': 1e-12, 'fatol': 1e-13, 'maxiter': 40000})
    r = minimize(lambda z: -ll(np.exp(z)), r.x, method='BFGS', options={'gtol': 1e-10})
    v = np.exp(r.x)
    return v, np.sqrt(np.diag(np.linalg.inv(-hessian(ll, v))))
nile = pd.read_csv('examples/data/nile.csv')
dam = (pd.to_datetime(nile.date) >= '1899-01-01').astype(float).to_numpy()
m = sm.tsa.UnobservedComponents(nile.flow.to_numpy(float), 'llevel', exog=dam, use_exact_diffuse=True,
                                mle_regression=False)
print(m.param_names)
v, se = constrained(m, np.array([16000.0, B]), [0], [16000.0])
print('nile dam: irregular', v, 'se', se)
air = pd.read_csv('examples/data/airline_log.csv').logair.to_numpy(float)
bsm = sm.tsa.UnobservedComponents(air, 'lltrend', freq_seasonal=[{'period': 12}], use_exact_diffuse=True)
print(bsm.param_names)
v, se = constrained(bsm, np.array([2.3e-4, 3e-4, B, 3.5e-6]), [0, 1, 3], [2.3e-4, 3e-4, 3.5e-6])
print('airline: irregular, level, season', v.tolist(), 'se', se.tolist())

# The quarterly UK gas model (examples/programs/ukgas_ssm.tm): a local linear trend whose level
# variance stops on the bound, a quarterly season of variance exp(lvseason), noise. The free
# parameters are the irregular and slope variances and lvseason itself.
gas = pd.read_csv('examples/data/ukgas_log.csv').loggas.to_numpy(float)
ucg = sm.tsa.UnobservedComponents(gas, 'lltrend', freq_seasonal=[{'period': 4}],
                                  use_exact_diffuse=True)
def gas_ll(v):
    return ucg.loglike(np.array([v[0], B, v[1], np.exp(v[2])]))
r = minimize(lambda z: -gas_ll(z), [0.0016, 7.5e-6, -7.08], method='Nelder-Mead',
             options={'xatol': 1e-12, 'fatol': 1e-13, 'maxiter': 40000})
v = r.x
print('ukgas: irregular, slope, lvseason', v.tolist(),
      'se', np.sqrt(np.diag(np.linalg.inv(-hessian(gas_ll, v)))).tolist())
# ukgas: irregular, slope, lvseason [0.0016168436, 7.4802734e-06, -7.0810253] se [0.0010074398,
#        4.4890102e-06, 0.3238179]

# Maxima with the bound variance held, which the fits must reach (the diffuse log likelihood
# adds log 2 pi / 2 per diffuse element to statsmodels'): the airline model with its slope
# variance at B (13 diffuse elements), and the Nile flow as a local linear trend, in its own
# units and in thousands, with the slope variance at B (2 diffuse elements).
print('airline at B: log likelihood', bsm.loglike(np.array([2.34503028e-4, 2.97925818e-4, B, 3.55872412e-6])) + 6.5 * np.log(2 * np.pi))
for unit in (1.0, 1e-3):
    trend = sm.tsa.UnobservedComponents(nile.flow.to_numpy(float) * unit, 'lltrend',
                                        use_exact_diffuse=True)
    f = lambda z: -trend.loglike(np.array([np.exp(z[0]), np.exp(z[1]), B]))
    r = minimize(f, np.log([15000 * unit**2, 1500 * unit**2]), method='Nelder-Mead',
                 options={'xatol': 1e-12, 'fatol': 1e-14, 'maxiter': 20000})
    r = minimize(f, r.x, method='BFGS', options={'gtol': 1e-10})
    v = np.exp(r.x)
    held = lambda w: trend.loglike(np.array([w[0], w[1], B]))
    print('nile trend, unit', unit, 'irregular, level', v.tolist(),
          'log likelihood', -r.fun + np.log(2 * np.pi),
          'se', np.sqrt(np.diag(np.linalg.inv(-hessian(held, v)))).tolist())
# airline at B: log likelihood 228.136921673966
# nile trend, unit 1.0 irregular, level [14678.0155892, 1752.77045872] log likelihood -629.8728120589
#     se [3172.48862, 1528.98968]
# nile trend, unit 0.001 irregular, level [0.0146757086675, 0.00175460764197] log likelihood
#     47.0843406824553 se [0.00317293832, 0.00153064503]
