#!/usr/bin/python3
# Reference values of ldv_predict_test.cpp, from scipy's truncated normal and quadrature and
# from mpmath, independent of the prediction code's closed forms.
# Run: /usr/bin/python3 tests/procs/limdep/ldv_predict_reference.py
import mpmath as mp
import numpy as np
from scipy import integrate
from scipy.stats import norm, truncnorm

# Truncated below at 0: y ~ N(x, 2^2) | y > 0, x = b0 + b1 v with b0 = 0.2, b1 = 0.3, v = 1.
b0, b1, v, s = 0.2, 0.3, 1.0, 2.0


def tmean(x):
    return truncnorm((0 - x) / s, np.inf, loc=x, scale=s).mean()


x = b0 + b1 * v
h = 1e-6
print("truncated: conditional", repr(tmean(x)),
      "marginal", repr((tmean(b0 + b1 * (v + h)) - tmean(b0 + b1 * (v - h))) / (2 * h)),
      "mills", repr(norm.pdf(-x / s) / norm.sf(-x / s)))

# Ordered probit, 3 categories, thresholds 0 and 1.2, x = 0.1 + 0.3 * 1.
mu = [0.0, 1.2]


def probs(x):
    return [norm.cdf(mu[0] - x), norm.cdf(mu[1] - x) - norm.cdf(mu[0] - x), norm.sf(mu[1] - x)]


x = 0.1 + 0.3 * 1.0
print("ordinal: probs", [repr(p) for p in probs(x)])
d = (np.array(probs(0.1 + 0.3 * (1 + h))) - np.array(probs(0.1 + 0.3 * (1 - h)))) / (2 * h)
print("ordinal: marginal by v", [repr(t) for t in d])

# Box-Cox response, lambda = 0.5: E[h(X)], X ~ N(5, 0.3^2), h(t) = (0.5 t + 1)^2.
f = lambda z: (0.5 * (5 + 0.3 * z) + 1) ** 2 * norm.pdf(z)
print("boxcox mean", repr(integrate.quad(f, -np.inf, np.inf, epsabs=1e-14, epsrel=1e-14)[0]))

# A limit far above the linear predictor: x = -40, sigma = 2, lower limit 0 (a = 20).
x, s = -40.0, 2.0
a = -x / s
far = truncnorm(a, np.inf, loc=x, scale=s)
print("far limit: mills", repr(norm.pdf(a) / norm.sf(a)), "truncated mean", repr(far.mean()),
      "variance / s^2", repr(far.var() / s / s), "P(y > 0)", repr(norm.sf(a)),
      "E[y] censored", repr(norm.sf(a) * (x + s * norm.pdf(a) / norm.sf(a))))

# Half-normal production frontier: sigma_v = 0.5, sigma_u = 0.8, e = y - x = -0.4.
sv, su, e = 0.5, 0.8, -0.4
s2 = sv * sv + su * su
m, ss = -su * su * e / s2, su * sv / np.sqrt(s2)
a = -m / ss
te1 = integrate.quad(lambda u: np.exp(-u) * truncnorm.pdf(u, a, np.inf, loc=m, scale=ss), 0,
                     np.inf, epsabs=1e-14, epsrel=1e-13)[0]
te2 = np.exp(-truncnorm(a, np.inf, loc=m, scale=ss).mean())
print("frontier half-normal: te1", repr(te1), "te2", repr(te2))

# Exponential frontier far in the tail: sigma_v = 1, m* = -2e6: TE2 = exp(-E[u | e]) with
# E[u | e] = m + s phi(m/s) / Phi(m/s).
mp.mp.dps = 60
m = mp.mpf(-2e6)
eu = m + mp.npdf(m) / mp.ncdf(m)
print("frontier exponential tail: te2", mp.nstr(mp.exp(-eu), 20))


# TE1 = E[exp(-u) | e] = exp(s^2/2 - m) Phi(m/s - s) / Phi(m/s) of an exponential frontier, the
# first factor beyond the double range: in the tail above (s = 1), and for sigma_v = 5.8353709132,
# sigma_u = 0.003435347, e = 2.1605687319999944 (m* = -e - sigma_v^2 / sigma_u), also by
# quadrature of exp(-u) over the truncated normal density of u given e.
def te1_exponential(m, s):
    return mp.exp(-m + s * s / 2) * mp.ncdf(m / s - s) / mp.ncdf(m / s)


print("frontier exponential tail: te1", mp.nstr(te1_exponential(mp.mpf(-2e6), mp.mpf(1)), 20))
sv, su, e = mp.mpf("5.8353709132"), mp.mpf("0.003435347"), mp.mpf("2.1605687319999944")
m = -e - sv**2 / su
print("frontier exponential small sigma_u: te1", mp.nstr(te1_exponential(m, sv), 20),
      "te2", mp.nstr(mp.exp(-(m + sv * mp.npdf(m / sv) / mp.ncdf(m / sv))), 20))
mf, sf = float(m), float(sv)
shifted = lambda u: np.exp(-((u - mf) ** 2 - mf**2) / (2 * sf * sf))  # noqa: E731
z = integrate.quad(shifted, 0, 0.5, points=[0.001, 0.01], limit=200)[0]
n = integrate.quad(lambda u: np.exp(-u) * shifted(u), 0, 0.5, points=[0.001, 0.01], limit=200)[0]
print("  by quadrature", repr(n / z))

# Selected outcome: y = x + sigma e with x = 1 + 2 * 0.5, sigma = 1.5, observed when
# xs + u > 0 with xs = 0.3 + 0.8 * 0.5 and corr(e, u) = 0.4: E[y | xs + u > 0] by quadrature
# over the joint normal density (E[e | u] = rho u).
x, sigma, rho, xs = 2.0, 1.5, 0.4, 0.7
num = integrate.quad(lambda u: (x + sigma * rho * u) * norm.pdf(u), -xs, np.inf)[0]
print("selected outcome: conditional", repr(num / norm.sf(-xs)))
