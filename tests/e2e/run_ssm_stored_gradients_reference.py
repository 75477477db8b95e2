# References for run_ssm_stored_gradients_test.cpp (run from the repository root with the system
# python3): gradients of the objective (minus the diffuse log likelihood, exact diffuse
# initialisation) of three example models at the parameter data sets the test starts from,
# computed from statsmodels' likelihood, independently of the system's filter.
#  - "fine": central differences with steps 1e-4 and 0.5e-4 times each parameter, combined by
#    Richardson extrapolation (truncation error of order h^4; the likelihood is strongly curved
#    in small variances, so a plain central difference at 1e-4 is off by about 1e-4 relative):
#    the analytic gradient must match it.
#  - "table": central differences with the step of the gradient check table,
#    6.0554544523933395e-6 * max(1, |x|): the table's Central column must match it. For
#    variances far below 1 this step is large beside the parameter, which is why the table's
#    central differences of such parameters differ from the analytic gradient.
# Models: the Nile local level model (level, irregular variance); the basic structural model
# of the log airline passengers (season, level, slope, irregular variance); the log UK driver
# deaths with programmed variances, exp(a) (1 + month / 12) for the level and exp(b) (1 + law)
# for the irregular, and the season variance s (the level step from t to t + 1 has the variance
# of observation t + 1's month).
import numpy as np
import pandas as pd
import statsmodels.api as sm

TABLE_STEP = 6.0554544523933395e-6


def gradients(f, x, positive):
    x = np.asarray(x, float)
    fine, table = [], []
    for i in range(len(x)):
        def at(h):
            e = np.zeros_like(x)
            e[i] = h
            return (f(x + e) - f(x - e)) / (2 * h)
        h = 1e-4 * abs(x[i])
        fine.append((4 * at(h / 2) - at(h)) / 3)
        h = TABLE_STEP * max(1.0, abs(x[i]))
        table.append(at(h) if not positive[i] or x[i] - h >= 0 else float('nan'))
    return fine, table


def show(name, x, fine, table):
    print(name)
    for i, (v, a, b) in enumerate(zip(x, fine, table)):
        print('  %d x %.6g fine %.10g table %.10g' % (i, v, a, b))


nile = pd.read_csv('examples/data/nile.csv').flow.to_numpy(float)
mn = sm.tsa.UnobservedComponents(nile, 'llevel', use_exact_diffuse=True)
# ours: level, irregular; statsmodels: irregular, level
fn = lambda p: -mn.loglike([p[1], p[0]])
x = [1000.0, 20000.0]
show('nile', x, *gradients(fn, x, [True, True]))

air = pd.read_csv('examples/data/airline_log.csv').logair.to_numpy(float)
ma = sm.tsa.UnobservedComponents(air, 'lltrend', freq_seasonal=[{'period': 12}],
                                 use_exact_diffuse=True)
# ours: season, level, slope, irregular; statsmodels: irregular, level, slope, season
fa = lambda p: -ma.loglike([p[3], p[1], p[2], p[0]])
x = [3.559e-06, 2.979e-04, 1.1e-08, 2.345e-04]
show('airline', x, *gradients(fa, x, [True] * 4))

d = pd.read_csv('examples/data/ukdriverdeaths_month.csv')
y = d.logdeaths.to_numpy(float)
month = d.month.to_numpy(float)
law = d.law.to_numpy(float)
n = len(y)


def fd(p):
    a, b, s = p
    md = sm.tsa.UnobservedComponents(y, 'llevel', freq_seasonal=[{'period': 12}],
                                     use_exact_diffuse=True)
    q = np.exp(a) * (1 + month / 12)
    h = np.exp(b) * (1 + law)
    md.update([h[0], q[0], s])
    Q = np.repeat(md.ssm['state_cov'][:, :, None], n, axis=2).copy()
    Q[0, 0, :] = np.r_[q[1:], q[-1]]
    md.ssm['state_cov'] = Q
    md.ssm['obs_cov'] = h.reshape(1, 1, n)
    return -md.ssm.loglike()


x = [-7.41, -5.73, 1e-7]
show('deaths', x, *gradients(fd, x, [False, False, True]))
