#!/usr/bin/python3
# Reference values of the endogeneity and over-identification tests in
# run_drav_spec_tests_test.cpp. Run from the repository's top folder.
#
# Endogeneity test: the residual of the endogenous variable's least-squares fit is added to the
# tested equation, which is fitted alone by maximum likelihood (its least-squares coefficients
# with the variance RSS/n). The Wald statistic of the residual's coefficient uses the inverse
# Hessian of the normal log likelihood in (beta, sigma), block diagonal at the optimum, which
# gives b^2 / (s2 [X'X]^-1); a central-difference Hessian checks that closed form.
# Over-identification test: the two equations with correlated normal errors (a triangular
# system, whose Jacobian is 1) maximised by scipy with and without the instrument in the tested
# equation; the likelihood ratio is twice the difference of the two log likelihoods.
import numpy as np
import pandas as pd
from scipy.optimize import minimize
from scipy.stats import chi2


def design(d, names):
    return np.column_stack([np.ones(len(d))] + [d[c].to_numpy(float) for c in names])


def endogeneity(d, y1, x1, y2, x2):
    n = len(d)
    Y1, Y2, X2 = d[y1].to_numpy(float), d[y2].to_numpy(float), design(d, x2)
    v = Y2 - X2 @ np.linalg.lstsq(X2, Y2, rcond=None)[0]
    X1 = np.column_stack([design(d, x1), v])
    b = np.linalg.lstsq(X1, Y1, rcond=None)[0]
    e = Y1 - X1 @ b
    s2 = e @ e / n
    wald = b[-1] ** 2 / (s2 * np.linalg.inv(X1.T @ X1)[-1, -1])

    def nll(t):
        r = Y1 - X1 @ t[:-1]
        return n * np.log(t[-1]) + 0.5 * (r @ r) / t[-1] ** 2
    t, h, k = np.append(b, np.sqrt(s2)), 1e-4, len(b) + 1
    H = np.zeros((k, k))
    for i in range(k):
        for j in range(k):
            def at(di, dj):
                u = t.copy()
                u[i] += di * h * max(1, abs(t[i]))
                u[j] += dj * h * max(1, abs(t[j]))
                return nll(u)
            H[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (
                4 * h * h * max(1, abs(t[i])) * max(1, abs(t[j])))
    numeric = b[-1] ** 2 / np.linalg.inv(H)[-2, -2]
    assert abs(numeric - wald) < 1e-3 * wald, (numeric, wald)
    return wald, chi2.sf(wald, 1)


def pair_fit(Y1, Z1, Y2, X2):
    n, k1, k2 = len(Y1), Z1.shape[1], X2.shape[1]

    def nll(t):
        s1, s2, rho = np.exp(t[k1 + k2]), np.exp(t[k1 + k2 + 1]), np.tanh(t[k1 + k2 + 2])
        u1, u2 = (Y1 - Z1 @ t[:k1]) / s1, (Y2 - X2 @ t[k1:k1 + k2]) / s2
        q = (u1 * u1 - 2 * rho * u1 * u2 + u2 * u2) / (1 - rho * rho)
        return np.sum(np.log(2 * np.pi * s1 * s2 * np.sqrt(1 - rho * rho)) + 0.5 * q)
    c1 = np.linalg.lstsq(Z1, Y1, rcond=None)[0]
    c2 = np.linalg.lstsq(X2, Y2, rcond=None)[0]
    r1, r2 = Y1 - Z1 @ c1, Y2 - X2 @ c2
    t = np.concatenate([c1, c2, [np.log(np.sqrt(r1 @ r1 / n)), np.log(np.sqrt(r2 @ r2 / n)), 0]])
    for method in ('BFGS', 'Nelder-Mead', 'BFGS'):
        t = minimize(nll, t, method=method,
                     options={'maxiter': 200000, 'maxfev': 200000, 'xatol': 1e-10,
                              'fatol': 1e-12} if method == 'Nelder-Mead' else {'gtol': 1e-9}).x
    return -nll(t)


def overid(d, y1, x1, y2, x2, instrument):
    Y1, Y2, X2 = d[y1].to_numpy(float), d[y2].to_numpy(float), design(d, x2)
    restricted = pair_fit(Y1, design(d, x1), Y2, X2)
    full = pair_fit(Y1, design(d, x1 + [instrument]), Y2, X2)
    lr = 2 * (full - restricted)
    return lr, chi2.sf(lr, 1), restricted


def system_fit(Ys, Xs):
    # Normal errors with a free covariance (its Cholesky factor, the diagonal by logarithms);
    # the equations form a triangular system, whose Jacobian is 1.
    m, n = len(Ys), len(Ys[0])
    ks = [X.shape[1] for X in Xs]

    def unpack(t):
        bs, at = [], 0
        for k in ks:
            bs.append(t[at:at + k])
            at += k
        L = np.zeros((m, m))
        for i in range(m):
            for j in range(i + 1):
                L[i, j] = np.exp(t[at]) if i == j else t[at]
                at += 1
        return bs, L

    def nll(t):
        bs, L = unpack(t)
        E = np.column_stack([Y - X @ b for Y, X, b in zip(Ys, Xs, bs)])
        Z = np.linalg.solve(L, E.T)
        return n * (0.5 * m * np.log(2 * np.pi) + np.sum(np.log(np.diag(L)))) + 0.5 * np.sum(Z * Z)
    t, residuals = [], []
    for Y, X in zip(Ys, Xs):
        b = np.linalg.lstsq(X, Y, rcond=None)[0]
        t += list(b)
        residuals.append(Y - X @ b)
    L = np.linalg.cholesky(np.cov(np.column_stack(residuals).T, bias=True))
    for i in range(m):
        for j in range(i + 1):
            t.append(np.log(L[i, i]) if i == j else L[i, j])
    t = np.array(t)
    for method in ('BFGS', 'Nelder-Mead', 'BFGS'):
        t = minimize(nll, t, method=method,
                     options={'maxiter': 400000, 'maxfev': 400000, 'xatol': 1e-10,
                              'fatol': 1e-12} if method == 'Nelder-Mead' else {'gtol': 1e-9}).x
    bs, L = unpack(t)
    S = L @ L.T
    sd = np.sqrt(np.diag(S))
    return -nll(t), bs, sd, S / np.outer(sd, sd)


def show(title, d, y1, x1, y2, x2, instrument):
    w, pw = endogeneity(d, y1, x1, y2, x2)
    lr, plr, ll = overid(d, y1, x1, y2, x2, instrument)
    print(f'{title}: Wald {w:.8f} p {pw:.8f}; LR {lr:.8f} p {plr:.8f} '
          f'(restricted log likelihood {ll:.6f})')


lw = pd.read_csv('examples/data/psid1976_lwage.csv')
lw = lw[lw.lwage.notna()]
show('psid1976_lwage', lw, 'lwage', ['education', 'experience', 'expersq'], 'education',
     ['experience', 'expersq', 'nwifeinc', 'age'], 'nwifeinc')
ps = pd.read_csv('examples/data/psid1976.csv')
for group in ('yes', 'no'):
    show(f'psid1976 participation={group}', ps[ps.participation == group], 'hwage',
         ['heducation', 'hage'], 'heducation', ['hage', 'meducation', 'feducation'], 'feducation')

# Equations outside the test: the over-identification test fits the sub-model of the tested
# equation and the endogenous responses' equations that carry instruments; the whole model
# refitted gives another ratio.
Y = {c: ps[c].to_numpy(float) for c in ('hwage', 'heducation', 'education', 'wage')}
X2, X3 = design(ps, ['hage', 'meducation', 'feducation']), design(ps, ['age', 'meducation'])
X4 = design(ps, ['age', 'experience'])
cases = (
    ('three equations', 1,
     [Y['hwage'], Y['heducation']], [Y['education']],
     design(ps, ['heducation', 'hage']), design(ps, ['heducation', 'hage', 'feducation']),
     [X2], [X3]),
    ('four equations', 2,
     [Y['hwage'], Y['heducation'], Y['education']], [Y['wage']],
     design(ps, ['heducation', 'education', 'hage']),
     design(ps, ['heducation', 'education', 'hage', 'feducation', 'meducation']),
     [X2, X3], [X4]),
)
for title, df, Ys, others, X1, X1z, Xs, Xothers in cases:
    for part, Yp, Xr, Xf in (('sub-model', Ys, [X1] + Xs, [X1z] + Xs),
                             ('whole model', Ys + others, [X1] + Xs + Xothers,
                              [X1z] + Xs + Xothers)):
        restricted, full = system_fit(Yp, Xr), system_fit(Yp, Xf)
        lr = 2 * (full[0] - restricted[0])
        print(f'psid1976 {title}, {part}: LR {lr:.8f} p {chi2.sf(lr, df):.8f}')
