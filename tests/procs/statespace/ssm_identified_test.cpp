// The identifiability check of the parameters: non-missing response values less the diffuse
// initial elements against the parameter count, the missing values (every special code) left
// out of the count, and the message with its four numbers.
#include "procs/statespace/estimation/identifiability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/missing.h"

namespace {

TEST(SspIdentifiedTest, TermsBeyondTheDiffuseElementsAreCountedAgainstTheParameters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {1.0, kRtMissing, 2.0, rtMissingFromChar(u'a'), 3.0, nan, 0.0};
  const ssm::SspIdentifyingCounts counts =
      ssm::sspIdentifyingCounts(values.data(), static_cast<int64_t>(values.size()), 2, 2);
  EXPECT_EQ(counts.values, 4);  // 1, 2, 3 and 0; not the missing values nor the NaN
  EXPECT_EQ(counts.diffuse, 2);
  EXPECT_EQ(counts.parms, 2);
  EXPECT_TRUE(ssm::sspParmsIdentified(counts));  // two terms, two parameters
  EXPECT_FALSE(ssm::sspParmsIdentified({4, 2, 3}));
  EXPECT_FALSE(ssm::sspParmsIdentified({1, 1, 1}));   // one value, all of it diffuse
  EXPECT_FALSE(ssm::sspParmsIdentified({3, 13, 4}));  // fewer values than diffuse elements
  EXPECT_TRUE(ssm::sspParmsIdentified({0, 0, 0}));    // nothing to estimate
}

}  // namespace
