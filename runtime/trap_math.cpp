// The overflow-trapping exponential and power. rtExp is a Cody-Waite style rational
// approximation of e^r on the reduced argument r = x - n·ln2, scaled by exponent arithmetic;
// rtPow does whole exponents by repeated squaring and the rest by fdlibm's e_pow algorithm.
// Overflow is detected in software here (floating-point exceptions are not enabled in hardware).
#include "runtime/trap_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap.h"

namespace {

constexpr double kLargestWholeExponent = 2147483647.0;

// ---- Bit access on IEEE doubles (high and low 32-bit words, as fdlibm names them) ----

int32_t highWord(double x) { return static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32); }
uint32_t lowWord(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x)); }
double withHighWord(double x, int32_t high) {
  const uint64_t bits = (uint64_t{static_cast<uint32_t>(high)} << 32) | lowWord(x);
  return std::bit_cast<double>(bits);
}
double withLowWordZero(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0xFFFFFFFF00000000ull);
}

// m·2^e, exact unless the result is subnormal or overflows (then rounded once, as ldexp).
double scaleByPowerOfTwo(double m, int e) {
  if (e >= -1022 && e <= 1023) {
    return m * std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
  }
  return std::ldexp(m, e);
}

// e^x for a non-NaN x no larger than kRtExpOverflowArgument; may come out infinite just below
// that bound. The reduction and the rational form are rtExpReducedMantissa's:
//   e^r = 2·(1/2 + p/(q - p)),  p = r·P(r²),  q = Q(r²).
double expCore(double x) {
  if (x < kRtExpUnderflowArgument) return 0.0;
  if (std::fabs(x) < 2.710505e-20) return 1.0;
  int n = 0;
  const double m = rtExpReducedMantissa(x, &n);
  return scaleByPowerOfTwo(m, n + 1);
}

// base^e by binary powering: multiply in the base for every set bit of e, square the base for
// the next bit. No square is taken after the last bit, so an intermediate overflows only when
// the result does.
double powBySquaring(double base, uint64_t e) {
  double result = 1.0;
  while (e != 0) {
    if (e & 1) result *= base;
    e >>= 1;
    if (e != 0) base *= base;
  }
  return result;
}

bool isWhole(double b) { return b == std::trunc(b); }  // infinities count as whole (and even)
bool isOddWhole(double b) { return std::fabs(b) < 0x1p53 && std::fmod(b, 2.0) != 0.0; }

double raiseOverflow(double sign) {
  rtRaiseTrap(kTrapFloatOverflow);
  return sign * kRtLargestDouble;  // reached only when every trap frame declined
}

// ---- fdlibm e_pow for a positive base ----

// The fdlibm constants, given by their bit patterns.
constexpr double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr double kBp[] = {1.0, 1.5};
constexpr double kDpHigh[] = {0.0, fromBits(0x3FE2B80340000000)};  // log2(1.5), high part
constexpr double kDpLow[] = {0.0, fromBits(0x3E4CFDEB43CFD006)};   // log2(1.5), tail
constexpr double kTwo53 = 0x1p53;
// Rational approximation of (3/2)·(log(x) - 2s - (2/3)s³) in s = (x-1)/(x+1).
constexpr double kL1 = fromBits(0x3FE3333333333303);  // 0.59999999999999464
constexpr double kL2 = fromBits(0x3FDB6DB6DB6FABFF);  // 0.42857142857855018
constexpr double kL3 = fromBits(0x3FD55555518F264D);  // 0.33333332981837743
constexpr double kL4 = fromBits(0x3FD17460A91D4101);  // 0.27272812380853401
constexpr double kL5 = fromBits(0x3FCD864A93C9DB65);  // 0.23066074577556175
constexpr double kL6 = fromBits(0x3FCA7E284A454EEF);  // 0.20697501780033842
// Polynomial of 2^r on [-ln2/2, ln2/2] (the same as fdlibm's e_exp).
constexpr double kP1 = fromBits(0x3FC555555555553E);  // 0.16666666666666602
constexpr double kP2 = fromBits(0xBF66C16C16BEBD93);  // -0.0027777777777015593
constexpr double kP3 = fromBits(0x3F11566AAF25DE2C);  // 6.613756321437934e-05
constexpr double kP4 = fromBits(0xBEBBBD41C5D26BF1);  // -1.6533902205465252e-06
constexpr double kP5 = fromBits(0x3E66376972BEA4D0);  // 4.1381367970572385e-08
constexpr double kLn2 = fromBits(0x3FE62E42FEFA39EF);
constexpr double kLn2High = fromBits(0x3FE62E4300000000);    // ln2 to 21 bits
constexpr double kLn2Low = fromBits(0xBE205C610CA86C39);     // ln2 - kLn2High
constexpr double kOverflowTail = 8.0085662595372944372e-17;  // -(1024 - log2(ovfl + .5ulp))
constexpr double kCp = fromBits(0x3FEEC709DC3A03FD);         // 2/(3·ln2)
constexpr double kCpHigh = fromBits(0x3FEEC709E0000000);     // kCp to 24 bits
constexpr double kCpLow = fromBits(0xBE3E2FE0145B01F5);      // kCp - kCpHigh

// x^y for x > 0 (finite or +inf) and a finite nonzero y with |y| < 2^31, by fdlibm's e_pow:
// log2(x) = n + t1 + t2 in extra precision, y·log2(x) = p_h + p_l, then 2^(p_h + p_l).
// Overflow gives the ordinary missing value, underflow 0.
double powPositiveGeneral(double x, double y) {
  const int32_t hy = highWord(y);
  const int32_t iy = hy & 0x7fffffff;
  int32_t ix = highWord(x);

  // Exact cases y = ±1, 2, 0.5.
  if (lowWord(y) == 0) {
    double exact = 0.0;
    bool isExact = true;
    if (iy == 0x3ff00000) {
      exact = hy < 0 ? 1.0 / x : x;
    } else if (hy == 0x40000000) {
      exact = x * x;
    } else if (hy == 0x3fe00000) {
      exact = std::sqrt(x);
    } else {
      isExact = false;
    }
    if (isExact) return std::isinf(exact) && !std::isinf(x) ? kRtMissing : exact;
  }
  // x = +inf or 1.
  if (lowWord(x) == 0 && (ix == 0x7ff00000 || ix == 0x3ff00000)) return hy < 0 ? 1.0 / x : x;

  // log2(x) = n + (t1 + t2), x = 2^n · ax with ax in [sqrt(2)/2, sqrt(2)) or near 1.5.
  double ax = x;
  int32_t n = 0;
  if (ix < 0x00100000) {  // subnormal
    ax *= kTwo53;
    n -= 53;
    ix = highWord(ax);
  }
  n += (ix >> 20) - 0x3ff;
  const int32_t mantissa = ix & 0x000fffff;
  ix = mantissa | 0x3ff00000;
  int k;
  if (mantissa <= 0x3988E) {
    k = 0;  // |x| < sqrt(3/2)
  } else if (mantissa < 0xBB67A) {
    k = 1;  // |x| < sqrt(3)
  } else {
    k = 0;
    n += 1;
    ix -= 0x00100000;
  }
  ax = withHighWord(ax, ix);

  // ss = s_h + s_l = (ax - bp)/(ax + bp).
  double u = ax - kBp[k];
  double v = 1.0 / (ax + kBp[k]);
  const double ss = u * v;
  const double sHigh = withLowWordZero(ss);
  double tHigh = std::bit_cast<double>(
      uint64_t{static_cast<uint32_t>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18))} << 32);
  double tLow = ax - (tHigh - kBp[k]);
  const double sLow = v * ((u - sHigh * tHigh) - sHigh * tLow);
  // log(ax) through the rational approximation in ss.
  double s2 = ss * ss;
  double r = s2 * s2 * (kL1 + s2 * (kL2 + s2 * (kL3 + s2 * (kL4 + s2 * (kL5 + s2 * kL6)))));
  r += sLow * (sHigh + ss);
  s2 = sHigh * sHigh;
  tHigh = withLowWordZero(3.0 + s2 + r);
  tLow = r - ((tHigh - 3.0) - s2);
  u = sHigh * tHigh;
  v = sLow * tHigh + tLow * ss;
  // 2/(3·ln2)·(ss + ...)
  double pHigh = withLowWordZero(u + v);
  double pLow = v - (pHigh - u);
  const double zHigh = kCpHigh * pHigh;
  const double zLow = kCpLow * pHigh + pLow * kCp + kDpLow[k];
  const double tn = static_cast<double>(n);
  const double t1 = withLowWordZero(((zHigh + zLow) + kDpHigh[k]) + tn);
  const double t2 = zLow - (((t1 - tn) - kDpHigh[k]) - zHigh);

  // y·log2(x) = (y1 + y2)·(t1 + t2) = p_h + p_l.
  const double y1 = withLowWordZero(y);
  pLow = (y - y1) * t1 + y * t2;
  pHigh = y1 * t1;
  double z = pLow + pHigh;
  int32_t j = highWord(z);
  const uint32_t i = lowWord(z);
  if (j >= 0x40900000) {  // z >= 1024
    if (((static_cast<uint32_t>(j) - 0x40900000u) | i) != 0) return kRtMissing;
    if (pLow + kOverflowTail > z - pHigh) return kRtMissing;
  } else if ((j & 0x7fffffff) >= 0x4090cc00) {  // z <= -1075
    if (((static_cast<uint32_t>(j) - 0xc090cc00u) | i) != 0) return 0.0;
    if (pLow <= z - pHigh) return 0.0;
  }

  // 2^(p_h + p_l) = 2^m · 2^(rest), |rest| <= 1/2.
  const int32_t absHigh = j & 0x7fffffff;
  k = (absHigh >> 20) - 0x3ff;
  int32_t m = 0;
  if (absHigh > 0x3fe00000) {  // |z| > 0.5: m = [z + 0.5]
    m = j + (0x00100000 >> (k + 1));
    k = ((m & 0x7fffffff) >> 20) - 0x3ff;
    const double whole =
        std::bit_cast<double>(uint64_t{static_cast<uint32_t>(m & ~(0x000fffff >> k))} << 32);
    m = ((m & 0x000fffff) | 0x00100000) >> (20 - k);
    if (j < 0) m = -m;
    pHigh -= whole;
  }
  double t = withLowWordZero(pLow + pHigh);
  u = t * kLn2High;
  v = (pLow - (t - pHigh)) * kLn2 + t * kLn2Low;
  z = u + v;
  const double w = v - (z - u);
  t = z * z;
  const double c = z - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
  r = (z * c) / (c - 2.0) - (w + z * w);
  z = 1.0 - (r - z);
  j = highWord(z) + (m << 20);
  if ((j >> 20) <= 0) return std::scalbn(z, m);  // subnormal result
  return withHighWord(z, j);
}

// a^b for a > 0 without traps: an overflow comes out infinite or as the missing value. For
// |b| > 2^31 - 1 the caller has bounded b·ln(a) from above.
double powPositiveNoTrap(double a, double b) {
  if (std::fabs(b) > kLargestWholeExponent) {
    const double f = std::log(a) * b;
    return f < kRtExpUnderflowArgument ? 0.0 : expCore(f);
  }
  if (isWhole(b)) return powBySquaring(b < 0 ? 1.0 / a : a, static_cast<uint64_t>(std::fabs(b)));
  return powPositiveGeneral(a, b);
}

}  // namespace

double rtExp(double x) {
  if (std::isnan(x)) return x;
  if (x > kRtExpOverflowArgument) return raiseOverflow(1.0);
  const double result = expCore(x);
  // Just below the bound the scaled result can still exceed the largest double.
  if (std::isinf(result)) return raiseOverflow(1.0);
  return result;
}

double rtPow(double a, double b) {
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;
  if (a == 0) return b == 0 ? 1.0 : 0.0;

  if (std::fabs(b) > kLargestWholeExponent) {
    // Beyond the exponents done by repeated squaring the power is e^(b·ln a), which has no
    // meaning for a negative base, whole exponent or not.
    if (a < 0) {
      rtRaiseTrap(kTrapUndefinedPower);
      return kRtLargestDouble;
    }
    if (a == 1) return 1.0;  // also for infinite b, where ln(a)·b would be 0·inf
    const double f = std::log(a) * b;
    if (f > kRtLogLargestDouble) return raiseOverflow(1.0);
    if (f < kRtExpUnderflowArgument) return 0.0;
    return rtExp(f);
  }

  if (isWhole(b)) {
    const double result = powBySquaring(b < 0 ? 1.0 / a : a, static_cast<uint64_t>(std::fabs(b)));
    if (std::isinf(result) && std::isfinite(a)) return raiseOverflow(std::signbit(result) ? -1 : 1);
    return result;
  }

  if (a < 0) {
    rtRaiseTrap(kTrapUndefinedPower);
    return kRtLargestDouble;
  }
  return powPositiveGeneral(a, b);
}

double rtPowInt(double a, double b, int32_t* status) {
  int32_t ignored = 0;
  int32_t& st = status != nullptr ? *status : ignored;
  st = kRtPowOk;
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;

  if (a == 0) {
    if (b > 0) return 0.0;
    st = kRtPowZeroBaseNotPositive;
    return kRtMissing;
  }
  if (b == 1) return a;
  if (b == 0) return 1.0;

  const bool negative = a < 0;
  const double absA = std::fabs(a);
  const bool whole = isWhole(b);
  if (negative && !whole) {
    st = kRtPowNegativeBase;
    return kRtMissing;
  }
  const bool negateResult = negative && isOddWhole(b);
  if (absA == 1) return negateResult ? -1.0 : 1.0;

  if (std::fabs(b) < kRtSqrtLargestRounded) {
    // The factor keeps a margin below the largest double for the rounding of the log.
    const double f = 1.0000000000000007 * b * std::log(absA);
    if (f >= kRtLogLargestDouble) {
      st = kRtPowOverflow;
      return kRtMissing;
    }
    if (f <= kRtExpUnderflowArgument) return 0.0;
    double result;
    if (whole && std::fabs(f) < 72.0873067782343 && std::fabs(b) < 0x1p63) {
      result = powBySquaring(b < 0 ? 1.0 / absA : absA, static_cast<uint64_t>(std::fabs(b)));
    } else {
      result = powPositiveNoTrap(absA, b);
    }
    if (std::isinf(result) || rtIsMissing(result)) {  // overflow left by rounding
      st = kRtPowOverflow;
      return kRtMissing;
    }
    return negateResult ? -result : result;
  }

  if ((absA > 1 && b > 0) || (absA < 1 && b < 0)) {
    st = kRtPowOverflow;
    return kRtMissing;
  }
  return 0.0;
}
