#!/usr/bin/env python3
# The reference values of NormalLogCdfInverseMills.BatchAgreesWithMpmath (probability_test.cpp):
# ln Phi(x) and phi(x) / Phi(x) by mpmath 1.3 at 50 digits for x on a grid of step 1/8 over
# [-5, 5] with the ends' inner neighbours, both sides of erf's first range (|x| / sqrt 2 =
# 0.46875) and of its small-argument cut (4.2e-16), each x the exact double shown.
# Usage: /usr/bin/python3 tests/interval/normal_log_cdf_reference.py
import struct
import mpmath

mpmath.mp.dps = 50


def step(x, d):
    bits = struct.unpack('<q', struct.pack('<d', x))[0]
    return struct.unpack('<d', struct.pack('<q', bits + d))[0]


xs = [k / 8 for k in range(-39, 40)]
xs += [step(5.0, -1), step(-5.0, -1), -4.999, 4.999, 1e-10, -1e-10]
for b in (0.46875 / 0.7071067811865476, 4.2e-16 / 0.7071067811865476):
    for d in (-1, 0, 1):
        xs += [step(b, d), -step(b, d)]
for x in sorted(set(xs)):
    m = mpmath.mpf(x)
    cdf = mpmath.ncdf(m)
    print('    {%s, %sL, %sL},' % (repr(x), mpmath.nstr(mpmath.log(cdf), 22),
                                 mpmath.nstr(mpmath.npdf(m) / cdf, 22)))
