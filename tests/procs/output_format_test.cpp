// Display rules of the procedure's output: integer widths, decimals from value ranges, the
// confidence texts and multipliers, axis ticks, and the CUSUM constants.
#include "procs/ucm/output_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interval/probability.h"
#include "procs/ucm/output_plots.h"
#include "runtime/axis_ticks.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

TEST(OutputFormatTest, DigitWidthCountsDigitsWithAMinimumOfFour) {
  const struct {
    int32_t count, width;
  } cases[] = {{-5, 4},       {0, 4},         {1, 4},           {123, 4},        {9999, 4},
               {10000, 5},    {12345, 5},     {99999, 5},       {100000, 6},     {9999999, 7},
               {10000000, 8}, {999999999, 9}, {1000000000, 10}, {2147483647, 10}};
  for (const auto& c : cases) EXPECT_EQ(ucpDigitWidth(c.count), c.width) << c.count;
}

TEST(OutputFormatTest, AbsRangeSkipsValuesThatAreNotFinite) {
  const double values[] = {kRtMissing,   -3.5, 0.25, std::numeric_limits<double>::infinity(),
                           std::nan(""), 2};
  double lo, hi;
  ucpAbsRange(values, 6, &lo, &hi);
  EXPECT_EQ(lo, 0.25);
  EXPECT_EQ(hi, 3.5);
  ucpAbsRange(values, 1, &lo, &hi);
  EXPECT_EQ(lo, 1.7976931348623157e308);
  EXPECT_EQ(hi, 2.2250738585072014e-308);
}

TEST(OutputFormatTest, DecimalsFollowTheLargestValue) {
  const struct {
    double lo, hi;
    int32_t decimals;
  } cases[] = {
      {0.5, 1e10, 84},  {0.001, 5, 84},    {0.002, 2e9, 0},
      {0.002, 2e8, 1},  {0.002, 2e7, 2},   {0.002, 2e6, 3},
      {0.002, 10, 4},   {0.002, 9.99, 5},  {0.002, 0.1, 5},
      {0.002, 0.05, 6}, {0.002, 0.005, 7}, {1.7976931348623157e308, 2.2250738585072014e-308, 84}};
  for (const auto& c : cases)
    EXPECT_EQ(ucpDecimalsForRange(c.lo, c.hi), c.decimals) << c.lo << " " << c.hi;
}

TEST(OutputFormatTest, ConfidenceTextsAndLevels) {
  EXPECT_EQ(ucpConfidenceText(0.05), "95");
  EXPECT_EQ(ucpConfidenceText(0.99), " 1");
  EXPECT_EQ(ucpConfidenceText(0.95), " 5");
  EXPECT_EQ(ucpConfidenceText(0.1), "90");
  EXPECT_EQ(ucpConfidenceText(0.0), "99");  // clamped to 0.01 for the text
  EXPECT_EQ(ucpConfidenceText(1e-8), "99");
  EXPECT_EQ(ucpConfidenceText(0.025), "98");  // a half percent rounds towards the larger p
  char label[64];
  int32_t n = ucpFormatConfidenceLabel(label, 0.05, "Limits", 6);
  EXPECT_EQ(std::string(label, n), "95% Limits");
  n = ucpFormatConfidenceLabel(label, 0.95, "x", 1);
  EXPECT_EQ(std::string(label, n), "5% x");
  n = ucpFormatConfidenceLabel(label, 0.05, "", 0);
  EXPECT_EQ(std::string(label, n), "95% ");
  // The level of the limits: out of range gives 0.05; scipy.stats.norm.ppf(0.95) and (0.975).
  EXPECT_EQ(ucpLimitLevel(0.0), 0.05);
  EXPECT_EQ(ucpLimitLevel(1e-8), 0.05);
  EXPECT_EQ(ucpLimitLevel(0.99999995), 0.05);
  EXPECT_EQ(ucpLimitLevel(2e-7), 1e-6);
  EXPECT_NEAR(ucpLimitMultiplier(0.1), 1.6448536269514722, 1e-9);
  EXPECT_NEAR(ucpLimitMultiplier(1e-8), 1.959963984540054, 1e-9);
  // The parameter tables' p value of t = 2: scipy.stats.chi2.sf(4, 1), and the missing value
  // for a missing statistic.
  EXPECT_NEAR(ivlTwoSidedPValue(2, IvlTestReference::kNormal, 0), 0.04550026389635842, 1e-14);
  EXPECT_TRUE(rtIsMissing(ivlTwoSidedPValue(kRtMissing, IvlTestReference::kNormal, 0)));
  // The square of a huge t value overflows: its probability is 0, not missing.
  EXPECT_EQ(ivlTwoSidedPValue(1e155, IvlTestReference::kNormal, 0), 0.0);
}

TEST(AxisTicksTest, RoundFramesAndSteps) {
  double first = 0, step = 0;
  int32_t count = 0;
  // All positive values start at 0; steps below 2 would give more than 8 ticks.
  EXPECT_EQ(rtAxisTicks(0.3, 7.9, 8, 1, 0.6, 0.8, &first, &step, &count), 0);
  EXPECT_DOUBLE_EQ(first, 0);
  EXPECT_DOUBLE_EQ(step, 2);
  EXPECT_EQ(count, 5);
  // All negative values end at 0: the frame -150 to 0 in steps of 50.
  EXPECT_EQ(rtAxisTicks(-120, -80, 5, 1, 0.6, 0.8, &first, &step, &count), 0);
  EXPECT_DOUBLE_EQ(first, -150);
  EXPECT_DOUBLE_EQ(step, 50);
  EXPECT_EQ(count, 4);
  // Without zero the ticks hug the data: 456 to 1370 gives 400 to 1400 by 200.
  EXPECT_EQ(rtAxisTicks(456, 1370, 8, 0, 0.6, 0.8, &first, &step, &count), 0);
  EXPECT_DOUBLE_EQ(first, 400);
  EXPECT_DOUBLE_EQ(step, 200);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(rtAxisTicks(0, 1, 2, 0, 0.6, 0.8, &first, &step, &count), 1);
  EXPECT_EQ(rtAxisTicks(1, 1, 8, 0, 0.6, 0.8, &first, &step, &count), 2);
  EXPECT_EQ(rtAxisTicks(kRtMissing, 1, 8, 0, 0.6, 0.8, &first, &step, &count), 2);
}

TEST(CusumConstantsTest, CoefficientsCriticalValuesAndLags) {
  EXPECT_EQ(ucpCusumBoundCoefficient(0.05), 0.948);
  EXPECT_EQ(ucpCusumBoundCoefficient(0.01), 1.143);
  // Durbin's (1969) published points: m = k/2 - 1, the first row for m <= 1.
  const struct {
    int32_t k;
    double c95, c99;
  } table[] = {{3, 0.475, 0.495},
               {4, 0.475, 0.495},
               {6, 0.50855, 0.59596},
               {8, 0.46702, 0.579},
               {22, 0.34022, 0.41517},
               {102, 0.17624, 0.21337},
               {202, 0.12823, 0.15483},
               {203, 0.12823, 0.15483},
               // Beyond the table, Edgerton and Wells' approximation, rounded to 1e-5:
               // (1.3581015 - 0.8858694/101 - 0.6701218/sqrt(101)) / sqrt(101) and the 1% one.
               {204, 0.12763, 0.1541}};
  for (const auto& row : table) {
    EXPECT_NEAR(ucpCusumSqCriticalValue(row.k, 0.05), row.c95, 1e-12) << row.k;
    EXPECT_NEAR(ucpCusumSqCriticalValue(row.k, 0.01), row.c99, 1e-12) << row.k;
  }
  EXPECT_EQ(ucpResidualLags(13, 100, false), 26);
  EXPECT_EQ(ucpResidualLags(13, 30, false), 15);
  EXPECT_EQ(ucpResidualLags(70, 1000, false), 120);
  EXPECT_EQ(ucpResidualLags(70, 1000, true), 60);
  EXPECT_EQ(ucpResidualLags(1, 100, false), 24);
}

// Brown, Durbin and Evans' statistics for six residuals, one missing in the middle, against
// numpy: e = [1, -2, 0.5, 3, -1] (the missing one skipped), s = e.std(ddof=1),
// W = cumsum(e / s), S = cumsum(e**2) / sum(e**2).
TEST(CusumConstantsTest, StatisticsSkipMissingResiduals) {
  const double e[] = {1, -2, kRtMissing, 0.5, 3, -1};
  UcpCusumRows rows;
  ASSERT_TRUE(ucpCusumStatistics(e, 6, rows));
  const double w[] = {0.51987524491003,  -0.51987524491003, -0.51987524491003,
                      -0.25993762245502, 1.29968811227507,  0.77981286736504};
  const double s[] = {0.06557377049180, 0.32786885245902, 0.32786885245902,
                      0.34426229508197, 0.93442622950820, 1.0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(rows.cusum[i], w[i], 1e-12) << i;
    EXPECT_NEAR(rows.cusumSq[i], s[i], 1e-12) << i;
  }
  // k = 5: 95% bound a sqrt(k) + 2 a r / sqrt(k) at r = 1 and the same bound repeated at the
  // missing row; the squares' bounds are r/k -+ Durbin's point for m = 1.
  EXPECT_NEAR(rows.u95[0], 0.948 * std::sqrt(5.0) + 2 * 0.948 / std::sqrt(5.0), 1e-12);
  EXPECT_EQ(rows.u95[2], rows.u95[1]);
  EXPECT_NEAR(rows.l99[4], -(1.143 * std::sqrt(5.0) + 2 * 1.143 * 4 / std::sqrt(5.0)), 1e-12);
  EXPECT_NEAR(rows.sqU95[5], 1 + 0.475, 1e-12);
  EXPECT_NEAR(rows.sqL99[0], 0.2 - 0.495, 1e-12);
  // Too few residuals, or no variation: nothing.
  const double flat[] = {2, 2, 2, 2};
  UcpCusumRows none;
  EXPECT_FALSE(ucpCusumStatistics(flat, 4, none));
  EXPECT_FALSE(ucpCusumStatistics(e, 2, none));
}

}  // namespace
