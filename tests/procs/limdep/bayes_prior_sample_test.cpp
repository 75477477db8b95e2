// The prior sample: its layout, the bounds and the threshold order of its draws, its failure,
// and the draws' distributions against their closed-form distribution functions
// (Kolmogorov-Smirnov at the 0.1% level: the critical distance 1.949 / sqrt(n)).
#include "procs/limdep/bayes/prior_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "procs/limdep/bayes/priors.h"

namespace {

PriorRecord prior(const char* name, int32_t code, int32_t kind = 10) {
  PriorRecord p{};
  std::memcpy(p.name, name, std::strlen(name));
  p.nameLength = static_cast<int32_t>(std::strlen(name));
  p.kind = kind;
  limdep::bayDistributionDefaults(code, p);
  return p;
}

std::vector<double> columnOf(const limdep::BayesSampleStore& s, int32_t c) {
  std::vector<double> out;
  for (int64_t r = 0; r < s.table.rowCount; ++r)
    out.push_back(s.values[static_cast<size_t>(r * s.table.columnCount + c)]);
  return out;
}

double ksDistance(std::vector<double> x, const std::function<double(double)>& cdf) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f = cdf(x[i]);
    d = std::max({d, std::abs(f - i / n), std::abs((i + 1) / n - f)});
  }
  return d;
}

TEST(BayesPriorSampleTest, LayoutAndOneDraw) {
  std::vector<PriorRecord> priors = {prior("a.b", kPriorNormal), prior("fixed", kPriorNormal)};
  priors[1].fixed = 1;
  limdep::BayesSampleStore s;
  ASSERT_EQ(limdep::bayDrawPriorSample(priors, 1, 5, 0, s), 0);
  ASSERT_EQ(s.table.rowCount, 1);
  ASSERT_EQ(s.table.columnCount, 2);
  EXPECT_STREQ(s.table.columnNames[0], "Iteration");
  EXPECT_STREQ(s.table.columnNames[1], "a_b");
  EXPECT_EQ(s.values[0], 1);
}

// Each threshold is redrawn until it lies above the one before, so a wide prior fails now and
// then (a first draw 3.5 standard deviations out leaves the next few chances); a short sample
// shows the order.
TEST(BayesPriorSampleTest, BoundsAndThresholdOrder) {
  std::vector<PriorRecord> priors = {prior("pos", kPriorNormal), prior("_Limit1", kPriorNormal, 13),
                                     prior("_Limit2", kPriorNormal, 13),
                                     prior("_Limit3", kPriorNormal, 13)};
  priors[0].lower = 0;
  limdep::BayesSampleStore s;
  ASSERT_EQ(limdep::bayDrawPriorSample(priors, 40, 11, 0, s), 0);
  for (int64_t r = 0; r < s.table.rowCount; ++r) {
    const double* row = s.values.data() + r * s.table.columnCount;
    EXPECT_GE(row[1], 0);
    EXPECT_LE(row[2], row[3]);
    EXPECT_LE(row[3], row[4]);
  }
}

TEST(BayesPriorSampleTest, ThresholdBelowItsPredecessorFails) {
  std::vector<PriorRecord> priors = {prior("_Limit1", kPriorUniform, 13),
                                     prior("_Limit2", kPriorUniform, 13)};
  priors[0].lower = 10, priors[0].upper = 11;
  priors[1].lower = 0, priors[1].upper = 1;
  limdep::BayesSampleStore s;
  EXPECT_NE(limdep::bayDrawPriorSample(priors, 5, 3, 0, s), 0);
}

TEST(BayesPriorSampleTest, DrawsFollowTheirDistributions) {
  std::vector<PriorRecord> priors = {prior("n", kPriorNormal), prior("g", kPriorGamma),
                                     prior("ig", kPriorInverseGamma), prior("sg", kPriorSqrtGamma),
                                     prior("u", kPriorUniform)};
  priors[0].hyper1 = 2, priors[0].hyper2 = 9;  // mean 2, sd 3
  priors[1].hyper1 = 1, priors[1].hyper2 = 2;  // exponential of mean 2
  priors[2].hyper1 = 1, priors[2].hyper2 = 3;  // 3 / Exp(1)
  priors[3].hyper1 = 1, priors[3].hyper2 = 1;  // the root of an Exp(1) variate
  priors[4].lower = -1, priors[4].upper = 3;
  limdep::BayesSampleStore s;
  const int32_t n = 20000;
  ASSERT_EQ(limdep::bayDrawPriorSample(priors, n, 2026, 0, s), 0);
  const double critical = 1.949 / std::sqrt(static_cast<double>(n));
  const std::function<double(double)> cdfs[] = {
      [](double x) { return 0.5 * std::erfc(-(x - 2) / (3 * std::sqrt(2.0))); },
      [](double x) { return 1 - std::exp(-x / 2); }, [](double x) { return std::exp(-3 / x); },
      [](double x) { return 1 - std::exp(-x * x); }, [](double x) { return (x + 1) / 4; }};
  for (int32_t c = 0; c < 5; ++c)
    EXPECT_LT(ksDistance(columnOf(s, c + 1), cdfs[c]), critical) << priors[c].name;
}

}  // namespace
