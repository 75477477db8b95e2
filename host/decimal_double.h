// The double nearest a decimal number w * 10^q (w < 2^64), by the method of Eisel and Lemire:
// w, shifted to fill 64 bits, times a 128-bit approximation of 5^q gives the leading bits of the
// binary significand, and 10^q = 5^q * 2^q gives the binary exponent up to one bit. The
// approximation is off by less than one unit of the product's low word, so the result is the
// correctly rounded one unless the low word is within one of a carry into or a borrow from the
// bits kept; then, and below the normal range or beyond the largest double, the method declines
// and the caller rounds by a slower exact method.
#pragma once

#include <cstdint>

namespace host {

// w * 10^q (negated when `negative`) into `out`, rounded to nearest; false where declined.
bool decimalToDouble(uint64_t w, int64_t q, bool negative, double& out);

}  // namespace host
