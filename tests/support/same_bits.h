// Equality to the bit for the kernels' tests that promise the very sums of another form: a -0
// differs from a +0, and a NaN equals only a NaN of the same bits.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

inline testing::AssertionResult sameBits(double got, double want) {
  if (std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << got << " (sign " << std::signbit(got) << ") instead of "
                                     << want << " (sign " << std::signbit(want) << ")";
}
