// w * 10^q to the nearest double from a table of powers of five.
#include "host/decimal_double.h"

#include <bit>
#include <cstddef>

#include "host/powers_of_five.h"

namespace host {

bool decimalToDouble(uint64_t w, int64_t q, bool negative, double& out) {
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
