// Estimate rows and limit quantiles against R:
//   options(digits=17); pchisq(c(9, 0.25), 1, lower.tail=FALSE)
//     0.0026997960632601922 0.6170750774519738746
//   qnorm(1 - c(0.05, 1e-6, 0.999999, 0.1) / 2)
//     1.9599639845400536 4.8916384757147791 1.2533141374910138e-06 1.6448536269514715
#include "procs/ucm/ucm_output_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/missing.h"

namespace {

TEST(UcmOutputRowsTest, EstimateRows) {
  double row[4];
  ucm::ucpFillEstimateRow(1.5, 0.5, row);
  EXPECT_EQ(row[0], 1.5);
  EXPECT_EQ(row[1], 0.5);
  EXPECT_EQ(row[2], 3.0);
  EXPECT_NEAR(row[3], 0.0026997960632601922, 1e-15);
  ucm::ucpFillEstimateRow(-0.25, 0.5, row);
  EXPECT_NEAR(row[3], 0.6170750774519738746, 1e-15);
  // A zero standard error: STD 0, t and p missing; so is one of 2^-53.
  for (double tiny : {0.0, std::ldexp(1.0, -53), -std::ldexp(1.0, -53)}) {
    ucm::ucpFillEstimateRow(2.0, tiny, row);
    EXPECT_EQ(row[1], 0) << tiny;
    EXPECT_TRUE(rtIsMissing(row[2]) && rtIsMissing(row[3])) << tiny;
  }
  // Just above the threshold the t value is computed.
  ucm::ucpFillEstimateRow(2.0, 1.2e-16, row);
  EXPECT_FALSE(rtIsMissing(row[2]));
  for (double bad : {kRtMissing, std::numeric_limits<double>::infinity(), std::nan("")}) {
    ucm::ucpFillEstimateRow(2.0, bad, row);
    EXPECT_TRUE(rtIsMissing(row[1]) && rtIsMissing(row[2]) && rtIsMissing(row[3]));
  }
}

TEST(UcmOutputRowsTest, LimitQuantiles) {
  struct Case {
    double alpha, z;
  } cases[] = {{0.05, 1.9599639845400536},       {0.1, 1.6448536269514715},
               {1e-6, 4.8916384757147791},       {0.999999, 1.2533141374910138e-06},
               {0.99999995, 1.9599639845400536}, {1e-8, 1.9599639845400536},
               {kRtMissing, 1.9599639845400536}};
  for (const Case& c : cases)
    EXPECT_NEAR(ucm::ucpLimitQuantile(c.alpha), c.z, 1e-9 * std::max(1.0, c.z)) << c.alpha;
}

}  // namespace
