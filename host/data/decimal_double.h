// The double nearest a decimal number w * 10^q (w < 2^64), by the method of Eisel and Lemire:
// w, shifted to fill 64 bits, times a 128-bit approximation of 5^q gives the leading bits of the
// binary significand, and 10^q = 5^q * 2^q gives the binary exponent up to one bit. The
// approximation is off by less than one unit of the product's low word, so the result is the
// correctly rounded one unless the low word is within one of a carry into or a borrow from the
// bits kept; then, and below the normal range or beyond the largest double, the method declines
// and the caller rounds by a slower exact method.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/data/powers_of_five.h"

namespace host {

// w * 10^q (negated when `negative`) into `out`, rounded to nearest; false where declined.
// (Inline: the data sets call it for every number they read.)
inline bool decimalToDouble(uint64_t w, int64_t q, bool negative, double& out) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  if (w == 0) {
    out = std::bit_cast<double>(negative ? kSign : uint64_t{0});
    return true;
  }
  if (q < kSmallestPowerOfFive || q > kLargestPowerOfFive) return false;
  const int leadingZeros = std::countl_zero(w);
  w <<= leadingZeros;
  const size_t index = 2 * static_cast<size_t>(q - kSmallestPowerOfFive);
  using Wide = unsigned __int128;
  const Wide first = static_cast<Wide>(w) * kPowersOfFive[index];
  uint64_t high = static_cast<uint64_t>(first >> 64);
  uint64_t low = static_cast<uint64_t>(first);
  // 52 stored bits, the implicit one and a rounding bit are kept: 55 bits from the top of
  // `high`, less one when its top bit is clear. When the bits below them are all ones, the
  // second word of the power decides whether a carry reaches them.
  constexpr int kKeptBits = 52 + 3;
  constexpr uint64_t kBelowKept = ~uint64_t{0} >> kKeptBits;
  if ((high & kBelowKept) == kBelowKept) {
    const uint64_t second =
        static_cast<uint64_t>((static_cast<Wide>(w) * kPowersOfFive[index + 1]) >> 64);
    low += second;
    if (second > low) ++high;
  }
  // For q in 0..27, 5^q < 2^64 is the table's whole first word and the product is exact.
  // Otherwise the exact product lies within one unit of `low` of this one: a low word of all
  // ones may carry into the kept bits, one of 0 or 1 may borrow from them (or be a tie).
  const bool exact = q >= 0 && q <= 27;
  if (!exact && (low == ~uint64_t{0} || low <= 1)) return false;
  const int upper = static_cast<int>(high >> 63);
  const int shift = upper + 64 - kKeptBits;
  uint64_t significand = high >> shift;
  // An exact tie (the rounding bit set, nothing below it) goes to the even neighbour.
  if (exact && low == 0 && (high & ((uint64_t{1} << shift) - 1)) == 0 && (significand & 3) == 1)
    significand &= ~uint64_t{1};
  // floor(q * log2(10)) by the fixed-point factor 217706 / 2^16, exact for |q| < 10^4.
  int64_t biased = ((217706 * q) >> 16) + 63 + upper - leadingZeros + 1023;
  if (biased <= 0) return false;   // below the normal range
  significand += significand & 1;  // round half up: no tie is left at this point
  significand >>= 1;
  if (significand >= (uint64_t{2} << 52)) {  // rounded up to the next power of two
    significand = uint64_t{1} << 52;
    ++biased;
  }
  if (biased >= 0x7FF) return false;  // beyond the largest double
  significand &= ~(uint64_t{1} << 52);
  out = std::bit_cast<double>(significand | static_cast<uint64_t>(biased) << 52 |
                              (negative ? kSign : uint64_t{0}));
  return true;
}

}  // namespace host
