// Demand analysis against hand counts: the automatic base, demand positions, sizes, intervals
// (with the leading interval from the first observation and the open interval at the end),
// rates, span counts, merged demands of one period, the median interval of the intermittency
// measure, transforms and the failures of bad input.
#include "engines/idm/demand_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interval/name_parser.h"
#include "runtime/missing.h"

namespace {

struct Analysed {
  DemandSeries* d = nullptr;
  int32_t status = 0;
  Analysed(const std::vector<double>& values, double base = kRtMissing, int64_t holdout = 0,
           int64_t back = 0, const double* times = nullptr,
           const TimeInterval* interval = nullptr) {
    EXPECT_EQ(idmDemandCreate(interval, u'B', 0, &d), 0);
    status = idmDemandAnalyse(d, static_cast<int64_t>(values.size()), values.data(), times, nullptr,
                              base, holdout, back);
  }
  ~Analysed() { idmDemandFree(&d); }
};

std::vector<double> head(const ComponentSeries& c, int64_t count) {
  return std::vector<double>(c.values.begin(), c.values.begin() + count);
}

TEST(DemandAnalysis, HandCountOfSmallSeries) {
  // Demands at indexes 2 and 6: interval[0] = 2 - 0 + 1, interval[1] = 6 - 2, open interval
  // (6 - 6) + 1; rates 5/3 and 3/4.
  Analysed a({0, 0, 5, 0, 0, 0, 3}, 0.0);
  ASSERT_EQ(a.status, 0);
  const DemandSeries& d = *a.d;
  EXPECT_EQ(d.demands, 2);
  EXPECT_EQ(d.demandIndexes[0], 2);
  EXPECT_EQ(d.demandIndexes[1], 6);
  EXPECT_EQ(head(d.sizes(), 2), (std::vector<double>{5, 3}));
  EXPECT_EQ(head(d.intervals(), 3), (std::vector<double>{3, 4, 1}));
  EXPECT_DOUBLE_EQ(d.rates().values[0], 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(d.rates().values[1], 3.0 / 4.0);
  EXPECT_TRUE(rtIsMissing(d.rates().values[2]));
  EXPECT_EQ(d.fitDemands, 2);
  // Summaries: intervals and rates leave out the leading element.
  EXPECT_EQ(d.intervals().summary.count, 1);
  EXPECT_EQ(d.sizes().summary.count, 2);
  EXPECT_DOUBLE_EQ(d.sizes().summary.mean, 4.0);
  EXPECT_DOUBLE_EQ(d.sizes().summary.stdDev, std::sqrt(2.0));
}

TEST(DemandAnalysis, AutomaticBase) {
  struct Case {
    const char* what;
    std::vector<double> values;
    double base;
    int64_t demands;
  };
  const Case cases[] = {
      {"mostly zeros", {0, 5, 0, 0, 3, 0, 0, 4, 0}, 0.0, 3},
      {"mostly ten: the minimum", {10, 10, 12, 10, 10, 12, 10, 10}, 10.0, 2},
      {"mostly twelve: the maximum", {12, 12, 10, 12, 12, 12, 9, 12}, 12.0, 2},
      {"fewer than six observations", {10, 10, 12, 10, 10}, 0.0, 5},
      {"constant non-zero: every value is a demand", {7, 7, 7, 7, 7, 7, 7}, 0.0, 7},
  };
  for (const Case& c : cases) {
    Analysed a(c.values);
    ASSERT_GE(a.status, 0) << c.what;
    EXPECT_EQ(a.d->base, c.base) << c.what;
    EXPECT_EQ(a.d->demands, c.demands) << c.what;
  }
}

TEST(DemandAnalysis, MissingValuesAreNotDemands) {
  Analysed a({0, kRtMissing, 4, 0, kRtMissing, 2, 0}, 0.0);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.d->demands, 2);
  EXPECT_EQ(head(a.d->intervals(), 3), (std::vector<double>{3, 3, 2}));
  EXPECT_EQ(a.d->adjusted[1], 0.0);  // the base stands in for a missing value
}

TEST(DemandAnalysis, SpansOfHoldoutAndBack) {
  // Demands at 1, 4, 7, 9 of 12 observations.
  const std::vector<double> y = {0, 2, 0, 0, 3, 0, 0, 1, 0, 6, 0, 0};
  {
    Analysed a(y, 0.0, 3, 2);  // back: 10, 11 (no demand); holdout: 7, 8, 9
    EXPECT_EQ(a.status, kIdmNoBackDemand);
    EXPECT_EQ(a.d->backDemands, 0);
    EXPECT_EQ(a.d->holdoutDemands, 2);
    EXPECT_EQ(a.d->fitDemands, 2);
  }
  {
    Analysed a(y, 0.0, 2, 0);  // holdout 10, 11 holds no demand
    EXPECT_EQ(a.status, kIdmNoHoldoutDemand);
  }
  {
    Analysed a(y, 0.0, 0, 3);  // back 9..11 holds the last demand
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.d->backDemands, 1);
    EXPECT_EQ(a.d->sizes().summary.count, 3);  // summaries leave the back span out
  }
  {
    Analysed a({0, 0, 0, 0, 5, 0}, 0.0, 0, 3);
    EXPECT_EQ(a.status, kIdmDemandAllInBack);
  }
}

TEST(DemandAnalysis, BadInput) {
  struct Case {
    const char* what;
    std::vector<double> values;
    double base;
    int64_t back;
    int32_t status;
  };
  const Case cases[] = {
      {"all zeros", {0, 0, 0, 0, 0, 0, 0}, kRtMissing, 0, kIdmDemandNone},
      {"all missing", {kRtMissing, kRtMissing}, kRtMissing, 0, kIdmDemandNoValue},
      {"a value beyond the guard", {0, 1e154, 0}, kRtMissing, 0, kIdmDemandOverflow},
      {"a deviation beyond the guard", {0, 1e103, 0}, 0.0, 0, kIdmDemandOverflow},
      // A back span longer than the series is refused instead of giving a negative span.
      {"back beyond the series", {0, 1, 0}, 0.0, 4, kIdmDemandBadArgument},
  };
  for (const Case& c : cases) {
    Analysed a(c.values, c.base, 0, c.back);
    EXPECT_EQ(a.status, c.status) << c.what;
  }
  const std::vector<double> y = {0, 1, 0, 2};
  const std::vector<double> decreasing = {1, 2, 4, 3};
  Analysed a(y, 0.0, 0, 0, decreasing.data());
  EXPECT_EQ(a.status, kIdmDemandBadTime);
}

TEST(DemandAnalysis, DemandsOfOnePeriodMerge) {
  // Daily observations on 1 and 20 January and 3 February 1960 (days 0, 19, 33) under a
  // monthly interval: the two January demands are one demand of size 5.
  TimeInterval month{};
  ASSERT_EQ(ivlParseName(u"MONTH", 5, &month), 0);
  const std::vector<double> times = {0, 19, 33};
  Analysed a({2, 3, 4}, 0.0, 0, 0, times.data(), &month);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.d->demands, 2);
  EXPECT_EQ(head(a.d->sizes(), 2), (std::vector<double>{5, 4}));
  EXPECT_EQ(head(a.d->intervals(), 2), (std::vector<double>{1, 1}));
}

TEST(DemandMeasure, MedianIntervalOfTheLastHundredPeriods) {
  {
    Analysed a({0, 5, 0, 0, 3, 0, 0, 4, 0});
    double median = 0.0;
    ASSERT_EQ(idmDemandMeasure(a.d, kIdmSpanFitHoldout, &median), 0);
    EXPECT_EQ(median, 3.0);
  }
  {
    // 150 periods: demands every 5 periods in the first 50, every 2 periods after: only the
    // last 100 periods count.
    std::vector<double> y(150, 0.0);
    for (int i = 0; i < 50; i += 5) y[i] = 1.0;
    for (int i = 50; i < 150; i += 2) y[i] = 1.0;
    Analysed a(y, 0.0);
    double median = 0.0;
    ASSERT_EQ(idmDemandMeasure(a.d, kIdmSpanAll, &median), 0);
    EXPECT_EQ(median, 2.0);
  }
  {
    Analysed a({0, 0, 4, 0, 0}, 0.0);
    double median = 0.0;
    ASSERT_EQ(idmDemandMeasure(a.d, kIdmSpanAll, &median), 0);
    EXPECT_TRUE(rtIsMissing(median));  // a single demand has no interval to measure
  }
}

TEST(DemandTransform, LogNeedsPositiveSizesUnlessAuto) {
  // Base 5 above some values: sizes -5 and 2.
  Analysed a({5, 0, 5, 5, 7, 5}, 5.0);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(idmDemandTransform(a.d, 0, 0.0, 1, 0.0, 0, 0.0), kIdmDemandTransform);
  EXPECT_EQ(a.d->components[kIdmSizesTransformed].transformCode, 0);
  EXPECT_EQ(idmDemandTransform(a.d, 0, 0.0, 10, 0.0, 0, 0.0), 0);
  EXPECT_EQ(a.d->components[kIdmSizesTransformed].transformCode, 0);

  Analysed b({0, 2, 0, 0, 8, 0}, 0.0);
  ASSERT_EQ(idmDemandTransform(b.d, 10, 0.0, 10, 0.0, 0, 0.0), 0);
  const ComponentSeries& logSizes = b.d->components[kIdmSizesTransformed];
  EXPECT_EQ(logSizes.transformCode, 1);
  EXPECT_DOUBLE_EQ(logSizes.values[0], std::log(2.0));
  EXPECT_DOUBLE_EQ(logSizes.values[1], std::log(8.0));
  EXPECT_DOUBLE_EQ(logSizes.summary.mean, (std::log(2.0) + std::log(8.0)) / 2.0);
}

TEST(DemandSeasons, SeasonLengthOneComputesNothing) {
  DemandSeries* d = nullptr;
  ASSERT_EQ(idmDemandCreate(nullptr, u'B', 1, &d), 0);
  const std::vector<double> y = {0, 1, 0, 2};
  ASSERT_EQ(idmDemandAnalyse(d, 4, y.data(), nullptr, nullptr, 0.0, 0, 0), 0);
  EXPECT_EQ(idmDemandSeasonStats(d, kIdmSpanFitHoldout, 1), 0);
  EXPECT_TRUE(d->sizes().seasons.empty());
  idmDemandFree(&d);
  EXPECT_EQ(idmDemandCreate(nullptr, u'B', -1, &d), kIdmDemandNoSeason);
}

}  // namespace
