#!/usr/bin/env python3
# The reference values of log_kernel_test.cpp: ln x and ln(1 + u) at 50 digits by mpmath 1.3 for
# the hard points of rtLogNormalRange and rtLog1pUnitRange (each argument the exact double
# given by its bits), printed to 25 significant digits, more than a long double holds.
# Usage: /usr/bin/python3 tests/runtime/log_kernel_reference.py
import struct
import mpmath

mpmath.mp.dps = 50


def of_bits(h):
    return struct.unpack('<d', struct.pack('<Q', h))[0]


def below(x):
    return of_bits(struct.unpack('<Q', struct.pack('<d', x))[0] - 1)


def above(x):
    return of_bits(struct.unpack('<Q', struct.pack('<d', x))[0] + 1)


tail5 = float(mpmath.ncdf(-5))  # Phi(-5), the least tail the normal batch takes
logs = [1.0, below(1.0), above(1.0), 2.0, 0.5, below(0.5), above(0.5), 2.0 ** -1022,
        1.5 * 2.0 ** -1022, above(2.0 ** -1022), 2.0 ** -1000, 2.0 ** 1023, 1.7976931348623157e308,
        of_bits(0x3FE6A09C00000000), of_bits(0x3FE6A09BFFFFFFFF), of_bits(0x3FF6A09C00000000),
        of_bits(0x3FF6A09BFFFFFFFF), 0.7071067811865476, 1.4142135623730951, tail5, below(tail5),
        0.3, 0.1, 2.718281828459045, 10.0, 1e-300, 1e300]
log1ps = [0.0, 5e-324, -5e-324, 1e-300, -1e-300, 2.0 ** -53, -(2.0 ** -53), 2.0 ** -54,
          -(2.0 ** -54), 1e-8, -1e-8, 1e-16, -1e-16, -0.5, below(-0.5), above(-0.5),
          -0.2928932188134524, -0.29289321881345254, 0.41421356237309503, 0.4142135623730951,
          -tail5, -above(tail5), 1.0, below(1.0), -0.9999999999999999, -0.75, 0.3, -0.1]
for name, xs, f in (('log', logs, mpmath.log), ('log1p', log1ps, mpmath.log1p)):
    print(name)
    for x in xs:
        print('    {%s, "%s"},' % (repr(x), mpmath.nstr(f(mpmath.mpf(x)), 25,
                                                        min_fixed=1, max_fixed=0)))
