// Overflow-trapping exponential and power used by all statistical code instead of the
// platform's: an overflow or an undefined power raises a host trap that unwinds to the guarded
// operation, so no infinity or NaN travels silently through a likelihood or a forecast.
// rtPowInt is the non-trapping variant: it reports a status and gives the missing value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/numeric_limits.h"  // the overflow and underflow arguments of the exponential

// e^x. Traps with kTrapFloatOverflow when x > kRtExpOverflowArgument or the result would not
// be finite; when the trap is declined the result is the largest double. A NaN argument
// (a missing value among them) is given back unchanged. May throw host::TrapUnwind.
double rtExp(double x);

// The reduction and rational form of rtExp: e^x = 2^(n + 1) m with n = [|x| / ln 2 + 1/2] signed
// as x, r = x - n ln 2 (one constant for ln 2) and m = 1/2 + p / (q - p), p = r P(r^2),
// q = Q(r^2). Inline, so that a plain loop over an array of arguments vectorises with the same
// bits as rtExp.
inline double rtExpReducedMantissa(double x, int* n) {
  int k = static_cast<int>(std::fabs(x) * 1.4426950408889634 + 0.5);
  if (x < 0) k = -k;
  const double r = x - k * 0.6931471805599453;
  const double z = r * r;
  const double p = r * ((1.6520330026827912e-05 * z + 0.006943600015117929) * z + 0.25);
  const double q = (0.0004958628849054413 * z + 0.05555386669690012) * z + 0.5;
  *n = k;
  return 0.5 + p / (q - p);
}

// rtExp(x) bit for bit for kRtExpUnderflowArgument <= x <= 708, where rtExp scales the mantissa
// by the same multiplication with the power of two built from its exponent bits; none of the
// checks of rtExp is made.
inline double rtExpNormalRange(double x) {
  int n = 0;
  const double m = rtExpReducedMantissa(x, &n);
  return m * std::bit_cast<double>(static_cast<uint64_t>(n + 1 + 1023) << 52);
}

// a^b. 0^b is 1 for b = 0 and 0 otherwise. Whole exponents up to 2^31 - 1 in size are done by
// repeated squaring, larger exponents as e^(b·ln a). Traps with kTrapFloatOverflow on overflow
// and kTrapUndefinedPower for a negative base with a non-integral exponent or an exponent
// beyond ±(2^31 - 1); when the trap is declined the result is ±largest double. Where the
// general (non-integral exponent) path overflows it gives kRtMissing, where it underflows 0.
// A NaN argument is given back unchanged. May throw host::TrapUnwind.
double rtPow(double a, double b);

// Statuses of rtPowInt.
enum RtPowStatus : int32_t {
  kRtPowOk = 0,
  kRtPowOverflow = 1,            // the result is too large for a double
  kRtPowNegativeBase = 2,        // a negative base with a non-integral exponent
  kRtPowZeroBaseNotPositive = 3  // a zero base with an exponent that is not positive
};

// a^b with a status instead of a trap: on a nonzero status the result is kRtMissing. A NaN
// argument (a missing value keeps its code) is given back with status 0. `status` may be null.
// Never traps.
double rtPowInt(double a, double b, int32_t* status);
