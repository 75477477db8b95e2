// The natural logarithm and ln(1 + u) as inline, branch-free steps on one double, so that a plain
// loop over an array of arguments becomes SSE2 vector instructions (integer work on the exponent
// bits, one division, a polynomial) and gives the same bits as the same call on one value.
#pragma once

#include <bit>
#include <cstdint>

// ln(w + e) for a positive normal double w and a correction |e| <= ulp(w) / 2 (e = 0 for ln w).
//
// Reduction on the exponent bits: w = 2^k z with z in [0x3FE6A09C00000000, 0x3FF6A09C00000000)
// (about [sqrt(2)/2, sqrt(2))): 0x95F64 added to the top 20 bits of the significand carries into
// the exponent exactly when the significand lies at or past 0x6A09C..., so the carried exponent
// field, less 1023, is k, and subtracting k from the exponent field gives z. f = z - 1 is exact
// (Sterbenz), and the correction enters as c = e / w, the first term of ln(1 + e / w).
//
// Then ln(1 + f) = 2 atanh(s) with s = f / (2 + f), |s| <= 0.1716: 2 atanh(s) = 2s + s R(s^2)
// with R(z) ~ (2/3) z + (2/5) z^2 + ... the minimax polynomial of degree 7 (Remez, fdlibm's Lg1 to
// Lg7, |R error| < 2^-58.45 over the range). Written with hfsq = f^2 / 2 as
//   ln(1 + f) = f - (hfsq - s (hfsq + R)),
// since 2s = f - s f, so that the large part f enters last and the rounding of the rest is
// smaller than f's half ulp. k ln 2 is k ln2_hi (32 significant bits, exact for |k| < 2^20) plus
// k ln2_lo, the low part added to the small terms, before f and k ln2_hi.
//
// Error, below 1 ulp by fdlibm's analysis: the seeded sweeps of tests/runtime/log_kernel_test.cpp
// against long double (600000 arguments of ln w and 900000 of ln(1 + u): the whole normal range,
// the normal batch's ranges and |u| down to 2^-60) and its hard points against mpmath
// (log_kernel_reference.py: near 1, powers of two, the least normal, both ends of the reduction)
// find at most 0.72 ulp for ln w and 0.82 ulp for ln(1 + u), where the reduction gives k = -1 and z
// near sqrt 2, and ln z, about 0.35, is formed with the rounding of its parts (f^2 / 2 among them)
// before -ln 2 is added.
namespace rt_detail {

// The steps of rtLogOfSum; without the correction (e = 0) its division e / w is left out, the
// same bits, since 0 / w is +0 and adding +0 to k ln2_lo changes nothing (k ln2_lo is never -0).
template <bool kCorrection>
inline double logOfSum(double w, double e) {
  constexpr double kLn2High = 6.93147180369123816490e-01;  // 0x3FE62E42FEE00000
  constexpr double kLn2Low = 1.90821492927058770002e-10;   // 0x3DEA39EF35793C76
  constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01,
                   kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01,
                   kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
                   kLg7 = 1.479819860511658591e-01;
  const uint64_t bits = std::bit_cast<uint64_t>(w);
  const uint64_t biased = (bits + 0x00095F6400000000ull) >> 52;  // k + 1023
  const double z = std::bit_cast<double>(bits - (biased << 52) + (uint64_t{1023} << 52));
  // k as a double without an integer conversion (SSE2 has none from 64 bits): the biased
  // exponent as the low bits of 2^52, less 2^52 + 1023, exactly.
  const double k = std::bit_cast<double>(0x4330000000000000ull | biased) - 4503599627371519.0;
  const double f = z - 1.0;
  const double c = kCorrection ? e / w : 0.0;
  const double s = f / (2.0 + f);
  const double s2 = s * s, s4 = s2 * s2;
  const double even = s4 * (kLg2 + s4 * (kLg4 + s4 * kLg6));
  const double odd = s2 * (kLg1 + s4 * (kLg3 + s4 * (kLg5 + s4 * kLg7)));
  const double r = odd + even;
  const double hfsq = 0.5 * f * f;
  return k * kLn2High - ((hfsq - (s * (hfsq + r) + (k * kLn2Low + c))) - f);
}

}  // namespace rt_detail

// ln(w + e), as above.
inline double rtLogOfSum(double w, double e) { return rt_detail::logOfSum<true>(w, e); }

// ln x for a positive normal double x (2^-1022 <= x < infinity): rtLogOfSum(x, 0), bit for bit.
inline double rtLogNormalRange(double x) { return rt_detail::logOfSum<false>(x, 0.0); }

// ln(1 + u) for -1 < u <= 1: w = 1 + u rounded and e = u - (w - 1) its rounding error, exact for
// |u| <= 1 (Fast2Sum), so that a small u keeps its precision (w = 1 gives u itself).
inline double rtLog1pUnitRange(double u) {
  const double w = 1.0 + u;
  return rtLogOfSum(w, u - (w - 1.0));
}
