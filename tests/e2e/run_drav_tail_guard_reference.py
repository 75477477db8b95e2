# The probit with sample selection of run_drav_tail_guard_test.cpp: from examples/data/psid1976.csv,
# participation (no, yes) on age, education, youngkids, oldkids and fincome, and the outcome
# hw = 1 where a working woman's wage exceeds 4 (0 otherwise), observed where participation = yes.
# The log likelihood: Phi2(q x'b, z'g, q rho) for a selected row (q = 2 hw - 1), Phi(-z'g) for
# the others. It prints the two probits' estimates (the point rho = 0 of the joint likelihood,
# where its log likelihood is their sum), the joint maximum from there (scipy BFGS, rho = tanh(a)),
# and the log likelihood at the point rho = -0.99999 that the search reaches from the procedure's
# own starting values, by adaptive quadrature of Phi2(h, k, r) = int_{-inf}^h phi(t)
# Phi((k - r t) / sqrt(1 - r^2)) dt.
# Run: python3 tests/e2e/run_drav_tail_guard_reference.py (numpy, scipy, statsmodels, pandas)
import numpy as np, pandas as pd, statsmodels.api as sm
from scipy import stats, optimize, integrate

d = pd.read_csv('examples/data/psid1976.csv')
zn = ['age', 'education', 'youngkids', 'oldkids', 'fincome']; xn = ['education', 'experience']
Z = sm.add_constant(d[zn]).values; X = sm.add_constant(d[xn]).values
sel = (d.participation == 'yes').values
hw = np.where(sel, (d.wage > 4).astype(float), 0.0); q = 2 * hw - 1
pz = sm.Probit(sel.astype(float), Z).fit(disp=0, method='newton', tol=1e-12)
px = sm.Probit(hw[sel], X[sel]).fit(disp=0, method='newton', tol=1e-12)
print('probits:', repr(pz.llf + px.llf))
print('  participation', [repr(v) for v in pz.params]); print('  hw', [repr(v) for v in px.params])

def phi2(h, k, r):
    s = np.sqrt(1 - r * r)
    f = lambda t: stats.norm.pdf(t) * stats.norm.cdf((k - r * t) / s)
    return integrate.quad(f, -np.inf, h, epsabs=1e-300, epsrel=1e-12, limit=400)[0]

def loglik(b, g, r):
    zg = Z @ g; xb = X @ b
    return stats.norm.logcdf(-zg[~sel]).sum() + sum(
        np.log(phi2(q[i] * xb[i], zg[i], q[i] * r)) for i in np.where(sel)[0])

# For the search, the same integral with 200 Gauss-Legendre points over [min(h, 0) - 12, h]: a
# sum of positive terms, accurate to rounding while |r| <= 0.95 (which the search keeps).
xg, wg = np.polynomial.legendre.leggauss(200)
def phi2_nodes(h, k, r):
    a = np.minimum(h, 0) - 12
    t = a[:, None] + (h - a)[:, None] * (xg[None, :] + 1) / 2
    f = stats.norm.pdf(t) * stats.norm.cdf((k[:, None] - r * t) / np.sqrt(1 - r * r))
    return (f * wg[None, :]).sum(1) * (h - a) / 2

# The search moves the fincome coefficient in units of 1e-4 (fincome in ten thousands), so that
# its steps are of the others' size.
unit = np.array([1, 1, 1, 1, 1, 1e-4])
def negative(theta):
    b = theta[:3]; g = theta[3:9] * unit; r = np.clip(np.tanh(theta[9]), -0.95, 0.95)
    zg = Z @ g; xb = X @ b; s = sel
    h = q[s] * xb[s]; k = zg[s]
    p = np.where(q[s] > 0, phi2_nodes(h, k, r), phi2_nodes(h, k, -r))
    value = -(stats.norm.logcdf(-zg[~s]).sum() + np.log(p).sum())
    return value if np.isfinite(value) else 1e10

start = np.concatenate([px.params, pz.params / unit, [0.0]])
best = optimize.minimize(negative, start, method='BFGS', options={'gtol': 1e-6})
print('joint maximum:', repr(-best.fun), 'rho', repr(np.tanh(best.x[9])), 'hw.education',
      repr(best.x[1]))
at_bound = dict(g=[-0.296141877, -0.017680571, 0.0846581901, -0.51514337, 0.034350847, 1.217095e-05],
                b=[-0.754243231, 0.0738216287, 0.0178060076])
print('at rho = -0.99999:', loglik(np.array(at_bound['b']), np.array(at_bound['g']), -0.99999))
