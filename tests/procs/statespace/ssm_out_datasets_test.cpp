// The conventions of the output data sets' limits: the confidence level text of the labels, the
// normal quantile of the limits and the standard error of a variance.
#include <gtest/gtest.h>

#include <cmath>

#include "procs/statespace/output/dataset_outputs.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

TEST(SsmOutDatasetsTest, ConfidenceTextClampsAlpha) {
  const struct {
    double alpha;
    const char* text;
  } cases[] = {{0.05, "95"}, {0.1, "90"}, {0.001, "99"}, {0.995, " 1"}, {0.95, " 5"}, {0.5, "50"}};
  for (const auto& c : cases) EXPECT_EQ(sspConfidenceText(c.alpha), c.text) << c.alpha;
}

TEST(SsmOutDatasetsTest, LimitQuantileIsTheTwoSidedNormalQuantile) {
  // scipy.stats.norm.ppf(1 - a / 2) for a = 0.05, 0.001 (not clamped for the limits), and the
  // clamp at 1e-6: norm.ppf(1 - 5e-7).
  EXPECT_NEAR(sspLimitQuantile(0.05), 1.959963984540054, 1e-14);
  EXPECT_NEAR(sspLimitQuantile(0.001), 3.2905267314919255, 1e-12);
  EXPECT_NEAR(sspLimitQuantile(0.0), 4.89163847571478, 1e-9);
}

TEST(SsmOutDatasetsTest, StandardErrorToleratesRoundingBelowZero) {
  EXPECT_DOUBLE_EQ(sspStandardError(4.0), 2.0);
  EXPECT_DOUBLE_EQ(sspStandardError(-1e-9), std::sqrt(1e-9));
  EXPECT_TRUE(rtIsMissing(sspStandardError(-1e-7)));
  EXPECT_TRUE(rtIsMissing(sspStandardError(kRtMissing)));
}

}  // namespace
