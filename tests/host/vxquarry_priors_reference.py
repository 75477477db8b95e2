#!/usr/bin/python3
"""Reference log-densities for vxquarry_priors_test.cpp, from scipy.stats.

The square-root forms are computed through scipy's Nakagami distribution, independently of the
change of variables the code uses: if Y ~ Gamma(a, scale b) then sqrt(Y) ~ Nakagami(nu=a,
scale=sqrt(a*b)); if Y ~ InvGamma(a, scale b) then 1/sqrt(Y) ~ Nakagami(nu=a, scale=sqrt(a/b)),
so the density of X = sqrt(Y) at x is that Nakagami density at 1/x times 1/x^2.
Run: /usr/bin/python3 tests/host/vxquarry_priors_reference.py
"""
import numpy as np
from scipy import stats

cases = []
for x in (-1.0, 0.5, 3.0):
    cases.append(("normal", x, 1.0, 4.0, 0, 0, stats.norm.logpdf(x, 1.0, 2.0)))
for x in (0.3, 2.0, 7.0):
    cases.append(("gamma", x, 2.5, 1.5, 0, 0, stats.gamma.logpdf(x, 2.5, scale=1.5)))
for x in (0.4, 1.0, 5.0):
    cases.append(("igamma", x, 3.0, 2.0, 0, 0, stats.invgamma.logpdf(x, 3.0, scale=2.0)))
for x in (0.3, 1.2, 3.5):
    cases.append(("sqgamma", x, 2.5, 1.5, 0, 0,
                  stats.nakagami.logpdf(x, 2.5, scale=np.sqrt(2.5 * 1.5))))
for x in (0.3, 0.8, 2.5):
    cases.append(("sqigamma", x, 3.0, 2.0, 0, 0,
                  stats.nakagami.logpdf(1 / x, 3.0, scale=np.sqrt(3.0 / 2.0)) - 2 * np.log(x)))
for x in (-0.5, 1.0, 2.9):
    cases.append(("beta", x, 2.0, 3.0, -1.0, 3.0, stats.beta.logpdf(x, 2.0, 3.0, loc=-1.0, scale=4.0)))
cases.append(("uniform", 0.0, 0, 0, -2.0, 5.0, stats.uniform.logpdf(0.0, loc=-2.0, scale=7.0)))
for x in (-2.0, 1.0, 4.0):
    cases.append(("t", x, 1.0, 3.0, 0, 0, stats.t.logpdf(x, 3.0, loc=1.0)))
for c in cases:
    print("{%s, %r, %r, %r, %r, %r, %.15g}," % (("k" + c[0].capitalize(),) + c[1:]))
