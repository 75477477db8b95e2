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
      ssm::sspIdentifyingCounts(values.data(), static_cast<int64_t>(values.size()), 2, 2, 1);
  EXPECT_EQ(counts.values, 4);  // 1, 2, 3 and 0; not the missing values nor the NaN
  EXPECT_EQ(counts.diffuse, 2);
  EXPECT_EQ(counts.parms, 2);
  EXPECT_TRUE(ssm::sspParmsIdentified(counts));  // two terms, two parameters
  EXPECT_FALSE(ssm::sspParmsIdentified({4, 2, 3}));
  EXPECT_FALSE(ssm::sspParmsIdentified({1, 1, 1}));   // one value, all of it diffuse
  EXPECT_FALSE(ssm::sspParmsIdentified({3, 13, 4}));  // fewer values than diffuse elements
  EXPECT_TRUE(ssm::sspParmsIdentified({0, 0, 0}));    // nothing to estimate
}

// A response that takes one value only (missing values aside) leaves the variances' likelihood
// without a maximum: each interleaved series is tested for a second value of its own, so that
// two series constant at different values are constant, and the group is refused only when it
// has parameters to estimate. Of several series, one without any value is refused with them.
TEST(SspIdentifiedTest, ResponsesThatAreAllConstantAreRefused) {
  struct Case {
    const char* what;
    std::vector<double> values;
    int32_t series, parms;
    bool varying, identified;
  };
  const std::vector<Case> cases = {
      {"one series of 5s with a missing value", {5, kRtMissing, 5, 5}, 1, 2, false, false},
      {"two series constant at 5 and 7", {5, 7, 5, 7, 5, 7}, 2, 2, false, false},
      {"the same values taken as one series", {5, 7, 5, 7, 5, 7}, 1, 2, true, true},
      {"the second series varies", {5, 1, 5, 2, 5, 3}, 2, 2, true, true},
      {"constant, nothing to estimate", {5, 5, 5}, 1, 0, false, true},
      {"the second of two series all missing", {5, kRtMissing, 6, kRtMissing}, 2, 2, true, false},
      {"the first of two series all missing", {kRtMissing, 5, kRtMissing, 6}, 2, 2, true, false},
      {"a series all missing, nothing to estimate", {5, kRtMissing, 6, kRtMissing}, 2, 0, true,
       true},
  };
  for (const Case& c : cases) {
    const ssm::SspIdentifyingCounts counts = ssm::sspIdentifyingCounts(
        c.values.data(), static_cast<int64_t>(c.values.size()), 1, c.parms, c.series);
    EXPECT_EQ(counts.varying, c.varying) << c.what;
    EXPECT_EQ(ssm::sspCheckParmsIdentified(nullptr, counts), c.identified) << c.what;
  }
}

}  // namespace
