#!/usr/bin/python3
"""Transfer-function order choice by comparing the impulse response of rational fits with
free-form distributed-lag weights. Series: x AR(1) 0.5 around 10; y = 50 + 3/(1-0.6B) x_{t-2}
+ ARMA(1,1) noise (0.5, 0.3); delay 2 known. Free-form: OLS of y on 1, x_{t-2} .. x_{t-16}.
Rational fits (i, j) in 0..2 x 0..2: nonlinear least squares of y_t = mu + omega(B)/delta(B)
x_{t-2}. Rules compared:
  A  S1^2/V over d = w - r on (mu, v0 .. v14), strict minimum;
  B  same over the weights only (intercepts left out);
  C  d' C^-1 d over the weights (C the OLS covariance), first pair not significant at 5%
     against chi-square(B - (i + j + 1)), else smallest (the rule of input_identification.cpp).
Output (numpy 1.24, scipy 1.10, statsmodels 0.13.5; seed 20261217, 40 series of 300):
  A true orders (1, 0) in 10 of 40 {(0, 2): 2, (1, 0): 10, (1, 1): 6, (1, 2): 6, (2, 0): 4, (2, 1): 5, (2, 2): 7}
  B true orders (1, 0) in 9 of 40 {(0, 2): 1, (1, 0): 9, (1, 1): 4, (1, 2): 5, (2, 0): 4, (2, 1): 7, (2, 2): 10}
  C true orders (1, 0) in 38 of 40 {(1, 0): 38, (2, 1): 1, (2, 2): 1}
The ratio S1^2/V measures how far the mean difference is from zero relative to the spread of
the differences, not how far apart the two impulse responses are: d = (c, -c, 0, .., 0) scores
0 for every c, and a near-exact match with a common offset (V near 0) scores worst. A and B
spread their choices over seven pairs and find the generating orders in a quarter of the
series; C finds them in 38 of 40.
Run: /usr/bin/python3 tests/diagnose/transfer_order_distance_study.py (about a minute)
"""
import numpy as np
from scipy.optimize import least_squares
from scipy.signal import lfilter
from scipy.stats import chi2
import statsmodels.api as sm

def generate(n, rng):
    x = np.zeros(n); y = np.zeros(n)
    xs = 0.0
    for _ in range(50): xs = 0.5 * xs + rng.standard_normal()
    v = noise = prev = 0.0
    for t in range(n):
        xs = 0.5 * xs + rng.standard_normal(); x[t] = 10 + xs
        e = rng.standard_normal(); noise = 0.5 * noise + e + 0.3 * prev; prev = e
        v = 0.6 * v + (x[t - 2] - 10 if t >= 2 else 0.0)
        y[t] = 50 + 3 * v + noise
    return x, y

def impulse(omega, delta, B):
    # omega(B) = w0 - w1 B - ..; delta(B) = 1 - d1 B - ..; weights of omega/delta
    imp = np.zeros(B); imp[0] = 1
    num = np.r_[omega[0], -np.asarray(omega[1:])]
    den = np.r_[1.0, -np.asarray(delta)]
    return lfilter(num, den, imp)

def rational_fit(x, y, i, j, start):
    xl = np.r_[np.zeros(2), x[:-2]]
    def resid(p):
        mu, om, de = p[0], p[1:2 + j], p[2 + j:]
        num = np.r_[om[0], -om[1:]]; den = np.r_[1.0, -de]
        return (y - mu - lfilter(num, den, xl))[start:]
    p0 = np.r_[np.mean(y), 1.0, np.zeros(j), np.zeros(i)]
    sol = least_squares(resid, p0)
    mu, om, de = sol.x[0], sol.x[1:2 + j], sol.x[2 + j:]
    if i and np.any(np.abs(np.roots(np.r_[1.0, -de][::-1])) <= 1.0): return None
    return mu, om, de

def main():
    rng = np.random.default_rng(20261217)
    h = 14; B = h + 1; n = 300; start = 2 + h
    hits = {"A": 0, "B": 0, "C": 0}; picks = {"A": {}, "B": {}, "C": {}}
    runs = 40
    for run in range(runs):
        x, y = generate(n, rng)
        X = np.column_stack([np.ones(n - start)] + [x[start - 2 - k:n - 2 - k] for k in range(B)])
        ols = sm.OLS(y[start:], X).fit()
        w = ols.params; C = ols.cov_params()[1:, 1:]
        bestA = bestB = (np.inf, None); chosenC = None; bestC = (np.inf, None)
        for i in range(3):
            for j in range(3):
                f = rational_fit(x, y, i, j, start)
                if f is None: continue
                mu, om, de = f
                r = np.r_[mu, impulse(om, de, B)]
                d = w - r
                for key, dd in (("A", d), ("B", d[1:])):
                    S1 = dd.sum(); V = (dd ** 2).sum() - S1 ** 2 / dd.size
                    val = S1 ** 2 / V if V > 1.053671212772351e-8 else np.finfo(float).max
                    best = bestA if key == "A" else bestB
                    if val < best[0]:
                        if key == "A": bestA = (val, (i, j))
                        else: bestB = (val, (i, j))
                D = d[1:] @ np.linalg.solve(C, d[1:])
                dof = B - (i + j + 1)
                if chosenC is None and dof > 0 and chi2.sf(D, dof) >= 0.05: chosenC = (i, j)
                if D < bestC[0]: bestC = (D, (i, j))
        choice = {"A": bestA[1], "B": bestB[1], "C": chosenC or bestC[1]}
        for k, c in choice.items():
            hits[k] += c == (1, 0); picks[k][c] = picks[k].get(c, 0) + 1
    for k in "ABC":
        print(k, f"true orders (1, 0) in {hits[k]} of {runs}", dict(sorted(picks[k].items())))

main()
