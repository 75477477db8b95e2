// rtFirstFailure: the first failing step's own status reaches the caller and the steps after it
// do not run; joining the same statuses bit by bit would give a code no step gave (-3 | -5 is
// -1).
#include "runtime/status_chain.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(StatusChain, TheFirstFailureIsGivenAsItIsAndEndsTheChain) {
  struct Case {
    std::array<int32_t, 3> statuses;
    int32_t expected;
    int ran;
  };
  for (const Case& c : {Case{{0, 0, 0}, 0, 3}, Case{{0, -3, -5}, -3, 2}, Case{{4, -3, 0}, 4, 1},
                        Case{{0, 0, -2101}, -2101, 3}}) {
    int ran = 0;
    auto step = [&](int k) {
      return [&, k] {
        ++ran;
        return c.statuses[static_cast<size_t>(k)];
      };
    };
    EXPECT_EQ(rtFirstFailure(step(0), step(1), step(2)), c.expected) << c.expected;
    EXPECT_EQ(ran, c.ran) << c.expected;
  }
}

}  // namespace
