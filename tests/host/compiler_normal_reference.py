# Derivatives of the normal distribution functions by their mean and standard deviation, for
# CompilerDerivativeTest.NormalFunctionsByTheirMeanAndScale: numerical derivatives in mpmath
# at 40 digits (closed forms: dPhi/dsd = -z phi(z)/sd, d(phi(z)/sd)/dsd = phi(z)(z^2 - 1)/sd^2,
# dPhi/dmean = -phi(z)/sd, d(phi(z)/sd)/dmean = z phi(z)/sd^2, dlog pdf/dsd = (z^2 - 1)/sd).
# Run with a python3 that has mpmath (pip install mpmath).
from mpmath import mp, mpf, ncdf, npdf, diff, log

mp.dps = 40
for x, m, s in [(1.3, 0.4, 0.7), (-2.0, 0.5, 1.6), (0.4, 0.4, 2.0), (3.0, 0.0, 0.5)]:
    x, m, s = mpf(x), mpf(m), mpf(s)
    print([float(v) for v in (
        diff(lambda sd: ncdf(x, m, sd), s),
        diff(lambda sd: npdf(x, m, sd), s),
        diff(lambda sd: log(npdf(x, m, sd)), s),
        diff(lambda mu: ncdf(x, mu, s), m),
        diff(lambda mu: npdf(x, mu, s), m))])
