// The unit-root front: the double-root statistics against statsmodels (double_root_reference.py),
// the differencing decisions on the log airline series, a stationary AR(1) and integrated
// series, the critical value chosen by the level, and the failure statuses of the records.
#include "diagnose/unit_root_front.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/missing.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

UnitRootSettings settingsFor(const std::vector<double>& y, int32_t season, int32_t lag,
                             int32_t kind = 1) {
  UnitRootSettings s;
  s.lag = lag;
  s.season = season;
  s.effectiveSeason = season;
  s.end = static_cast<int64_t>(y.size());
  s.testKind = kind;
  return s;
}

struct Decision {
  int32_t status = 0;
  DecisionSlots slots;
};

Decision decide(const std::vector<double>& y, UnitRootSettings settings) {
  test_support::TrackingPool pool;
  Decision out;
  out.status = dgsDecideDifferencing(pool.pool(), &settings, y.data(), y.data(), out.slots);
  return out;
}

std::vector<double> ar1(int n, double phi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> y(n);
  double level = 0.0;
  for (int t = 0; t < n; ++t) y[t] = level = phi * level + normal(rng);
  return y;
}

std::vector<double> integrate(std::vector<double> y) {
  for (size_t t = 1; t < y.size(); ++t) y[t] += y[t - 1];
  return y;
}

TEST(DiagnoseUnitRootFront, DoubleRootStatisticsAgreeWithStatsmodels) {
  // F tests of the root coefficients from statsmodels OLS (double_root_reference.py) on the log
  // airline series: zero mean, single mean, trend; the same in other units (the residual sums
  // of squares of the series times 1e-4 are below 1e-8, which must not make the test fail).
  const auto logAirline = test_support::exampleSeries("airline.csv", true);
  struct Case {
    int32_t season;
    int32_t lag;
    double f[3];
  };
  const Case cases[] = {
      {1, 0, {46.1832561650, 49.4369979805, 86.4417194106}},
      {1, 2, {29.5482484497, 31.3684644863, 65.9137412450}},
      {12, 0, {7.6307674626, 10.1914116988, 10.0245728767}},
      {12, 1, {4.2967082971, 6.1175794797, 5.9674814029}},
  };
  for (const double scale : {1.0, 1e-4, 1e4}) {
    std::vector<double> y = logAirline;
    for (double& v : y) v *= scale;
    for (const Case& c : cases) {
      const UnitRootSettings s = settingsFor(y, c.season, c.lag);
      for (int32_t k = 0; k < 3; ++k) {
        double f = 0.0;
        ASSERT_EQ(dgsDoubleRootStatistic(s, y.data(), k, &f), 0)
            << "scale " << scale << " season " << c.season << " case " << k;
        EXPECT_NEAR(f, c.f[k], 1e-7 * c.f[k])
            << "scale " << scale << " season " << c.season << " p=" << c.lag << " case " << k;
      }
    }
  }
}

TEST(DiagnoseUnitRootFront, LogAirlineNeedsSimpleAndSeasonalDifferences) {
  // Twelve augmenting lags, as the settings take them: min(lag limit 12, 144 / 10).
  const auto y = test_support::exampleSeries("airline.csv", true);
  const Decision out = decide(y, settingsFor(y, 12, 12));
  ASSERT_EQ(out.status, 0);
  const DifferencingDecision& first = *out.slots[0];
  EXPECT_EQ(first.d, 1);
  EXPECT_EQ(first.seasonalD, 1);
  EXPECT_EQ(first.differencing.lags, (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(out.slots[1]->status, 1);  // the seasonal root is not rejected
  EXPECT_EQ(first.status, 1);          // nor is the simple one
  EXPECT_EQ(first.doubleRootStatus, 1);
  EXPECT_EQ(first.stageMarker, 2);
}

TEST(DiagnoseUnitRootFront, TransformIsAppliedBeforeTesting) {
  // The raw passengers with the log transform in the settings test as the logged series do.
  const auto raw = test_support::exampleSeries("airline.csv");
  const auto logged = test_support::exampleSeries("airline.csv", true);
  UnitRootSettings s = settingsFor(raw, 12, 12);
  s.transform.code = 1;
  const Decision transformed = decide(raw, s);
  const Decision direct = decide(logged, settingsFor(logged, 12, 12));
  ASSERT_EQ(transformed.status, 0);
  EXPECT_EQ(transformed.slots[0]->d, 1);
  EXPECT_EQ(transformed.slots[0]->seasonalD, 1);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_NEAR(transformed.slots[0]->statistics[i], direct.slots[0]->statistics[i], 1e-9) << i;
  }
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_NEAR(transformed.slots[0]->doubleRoot[i], direct.slots[0]->doubleRoot[i], 1e-9) << i;
  }
}

TEST(DiagnoseUnitRootFront, DecisionsOnSimulatedSeries) {
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t maximumD;
    int32_t d;
  };
  const std::vector<double> stationary = ar1(200, 0.5, 20261217);
  const std::vector<double> twice = integrate(integrate(ar1(200, 0.0, 11)));
  const Case cases[] = {
      {"stationary AR(1)", stationary, 2, 0},
      {"twice integrated", twice, 2, 2},
      {"twice integrated, at most one difference", twice, 1, 1},
  };
  for (const Case& c : cases) {
    UnitRootSettings s = settingsFor(c.y, 1, 1);
    s.maximumD = c.maximumD;
    const Decision out = decide(c.y, s);
    ASSERT_EQ(out.status, 0) << c.name;
    EXPECT_EQ(out.slots[0]->d, c.d) << c.name;
    EXPECT_EQ(out.slots[0]->seasonalD, 0) << c.name;
    // The double-root test runs only when a second difference may follow the first.
    EXPECT_EQ(out.slots[0]->stageMarker, c.d >= 1 && c.maximumD == 2 ? 2 : 0) << c.name;
  }
}

TEST(DiagnoseUnitRootFront, RandomWalksKeepTheirRootAtTheTestLevel) {
  // The root stands unless both the zero-mean and the single-mean tests reject it at 5 %: in
  // forty seeded random walks of 200 points it must stand in at least 35 (about 38 expected).
  int32_t kept = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::vector<double> walk = integrate(ar1(200, 0.0, seed));
    UnitRootSettings s = settingsFor(walk, 1, 1);
    s.maximumD = 1;
    kept += decide(walk, s).slots[0]->d;
  }
  EXPECT_GE(kept, 35);
}

TEST(DiagnoseUnitRootFront, NoTestKeepsTheGivenOrders) {
  const auto y = test_support::exampleSeries("airline.csv", true);
  UnitRootSettings s = settingsFor(y, 12, 2, 0);
  s.givenD = 2;
  s.givenSeasonalD = 1;
  const Decision out = decide(y, s);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.slots[0]->d, 2);
  EXPECT_EQ(out.slots[0]->seasonalD, 1);
  // A second simple difference leaves the seasonal one out of the list.
  EXPECT_EQ(out.slots[0]->differencing.lags, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(out.slots[1], nullptr);
}

TEST(DiagnoseUnitRootFront, FailuresAreRecorded) {
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t lag;
    int32_t status;
  };
  const Case cases[] = {
      {"constant", std::vector<double>(50, 4.0), 1, kDgsUrConstant},
      {"constant differences",
       [] {
         std::vector<double> v(50);
         for (int t = 0; t < 50; ++t) v[t] = 3.0 * t;
         return v;
       }(),
       1, kDgsUrConstant},
      {"too short", {1.0, 2.0, 1.5}, 0, kDgsUrTooFew},
      {"negative lag", ar1(60, 0.3, 3), -1, kDgsUrBadArgument},
  };
  for (const Case& c : cases) {
    const Decision out = decide(c.y, settingsFor(c.y, 1, c.lag, 2));
    ASSERT_EQ(out.status, 0) << c.name;
    EXPECT_EQ(out.slots[0]->status, c.status) << c.name;
    EXPECT_EQ(out.slots[0]->d, 0) << c.name;
  }
}

TEST(DiagnoseUnitRootFront, AbsentSeriesIsRecordedNotTested) {
  UnitRootSettings s;
  s.end = 100;
  test_support::TrackingPool pool;
  DecisionSlots slots;
  ASSERT_EQ(dgsDecideDifferencing(pool.pool(), &s, nullptr, nullptr, slots), 0);
  EXPECT_EQ(slots[0]->status, kDgsUrTooFew);
  EXPECT_EQ(slots[0]->d, 0);
}

TEST(DiagnoseUnitRootFront, OnlyTheFirstLagRowDecidesAndMissingProbabilityRejects) {
  const std::vector<double> walk = integrate(ar1(120, 0.0, 5));
  UnitRootSettings s = settingsFor(walk, 1, 1, 2);
  s.lagCount = 3;
  const Decision out = decide(walk, s);
  const DifferencingDecision& first = *out.slots[0];
  ASSERT_EQ(first.statistics.size(), 36u);
  const double alpha = s.significance;
  EXPECT_EQ(first.zeroMeanFlag, first.statistics[3] >= alpha ? 1 : 0);
  EXPECT_EQ(first.singleMeanFlag, first.statistics[7] >= alpha ? 1 : 0);
  EXPECT_EQ(first.trendFlag, first.statistics[11] >= alpha ? 1 : 0);
  // A collinear level (a trend with negligible noise) leaves tau and its probability missing:
  // the trend flag counts that as a rejection.
  std::vector<double> line(60);
  for (int t = 0; t < 60; ++t) line[t] = 1000.0 + 5.0 * t + 1e-7 * ((t * 7919) % 13 - 6);
  const Decision flat = decide(line, settingsFor(line, 1, 0, 2));
  EXPECT_TRUE(rtIsMissing(flat.slots[0]->statistics[11]));
  EXPECT_EQ(flat.slots[0]->trendFlag, 0);
}

TEST(DiagnoseUnitRootFront, LevelPicksTheCriticalValue) {
  const std::vector<double> twice = integrate(integrate(ar1(150, 0.0, 19)));
  const double levels[] = {0.1, 0.05, 0.01, 0.2};
  const int32_t slots[] = {1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) {
    UnitRootSettings s = settingsFor(twice, 1, 0);
    s.significance = levels[i];
    DifferencingDecision record;
    record.doubleRoot.assign(15, 0.0);
    ASSERT_EQ(dgsDoubleRootTest(s, twice.data(), &record), 0);
    for (int c = 0; c < 3; ++c) {
      const double f = record.doubleRoot[5 * c];
      const double critical = record.doubleRoot[5 * c + slots[i]];
      EXPECT_EQ(record.doubleRootDecisions[c], critical >= f ? 1 : 0) << levels[i];
    }
  }
}

TEST(DiagnoseUnitRootFront, DoubleRootFailures) {
  std::vector<double> y = integrate(integrate(ar1(40, 0.0, 23)));
  UnitRootSettings s = settingsFor(y, 1, 0);
  double f = 0.0;
  y[20] = kRtMissing;
  EXPECT_EQ(dgsDoubleRootStatistic(s, y.data(), 1, &f), kDgsUrMissingValue);
  EXPECT_EQ(dgsDoubleRootStatistic(s, nullptr, 1, &f), kDgsUrMissingValue);
  const std::vector<double> tiny = {1.0, 2.0, 4.0, 7.0};
  s = settingsFor(tiny, 1, 0);
  EXPECT_EQ(dgsDoubleRootStatistic(s, tiny.data(), 2, &f), kDgsUrTooFew);
  // An exact double root without noise: the residual sum of squares vanishes.
  std::vector<double> exact(30);
  for (int t = 0; t < 30; ++t) exact[t] = 0.5 * t * t + 0.25 * ((t * 31) % 7);
  for (int t = 2; t < 30; ++t) exact[t] = 2 * exact[t - 1] - exact[t - 2] + 1.0;
  s = settingsFor(exact, 1, 0);
  EXPECT_EQ(dgsDoubleRootStatistic(s, exact.data(), 1, &f), kDgsUrTinyResidual);
  EXPECT_TRUE(rtIsMissing(f));
}

TEST(DiagnoseUnitRootFront, LongSeasonUsesTheSeasonalityTest) {
  // Season 24: a random walk plus a fixed pattern of period 24.
  std::vector<double> y = integrate(ar1(240, 0.0, 29));
  for (size_t t = 0; t < y.size(); ++t) y[t] += 8.0 * std::sin(2.0 * M_PI * (t % 24) / 24.0);
  const Decision out = decide(y, settingsFor(y, 24, 1));
  ASSERT_EQ(out.status, 0);
  const DifferencingDecision& seasonal = *out.slots[1];
  EXPECT_TRUE(seasonal.status == 0 || seasonal.status == 1);
  EXPECT_EQ(seasonal.trendFlag, 0);
  EXPECT_EQ(seasonal.zeroMeanFlag, seasonal.status);
  // No seasonal regression ran: its statistics rows stay empty.
  EXPECT_EQ(seasonal.statistics[2], 0.0);
}

TEST(DiagnoseUnitRootFront, SettingsUpdateCapsTheLags) {
  UnitRootSettings source;
  source.lag = 12;
  source.season = 12;
  source.end = 57;
  source.start = 7;  // the holdout
  UnitRootSettings target;
  const DiagTransform logs{1, 0.0, 1};
  dgsUpdateUnitRootSettings(&target, &source, &logs);
  EXPECT_EQ(target.lag, 5);  // (57 - 7) / 10
  EXPECT_EQ(target.effectiveSeason, 12);
  EXPECT_EQ(target.transform.code, 1);
  source.lag = 3;
  dgsUpdateUnitRootSettings(&target, &source, nullptr);
  EXPECT_EQ(target.lag, 3);
  EXPECT_EQ(target.transform.code, 0);
  EXPECT_EQ(target.transform.option, 2);
  source.end = 5;
  source.start = 7;
  dgsUpdateUnitRootSettings(&source, &source, nullptr);
  EXPECT_EQ(source.lag, 0);
}

}  // namespace

// The decision table of the front against the records it leaves, over seeded series of several
// kinds (noise, random walks, seasonal walks, both, AR(1) with a fixed season) and season
// lengths 2, 4, 12 and 24. With S <= 12, both roots kept: the double root decides (d 1, D 1), else
// more non-rejections in the simple tests than in the seasonal ones give d 1 alone (chosen by
// count), else D 1 alone; only the seasonal root: D 1; only the simple root: the test goes
// non-seasonal (effective season 1, the block is the two-simple-roots statistic) and a double
// root not rejected gives d 2; neither: nothing. With S > 12 the seasonality of the simple
// differences replaces the double root and two simple non-rejections the count. The test asks
// that every branch is met at least once.
TEST(DiagnoseUnitRootFront, DecisionTableOverSeededSeries) {
  enum Branch { kBoth, kCount, kSeasonalOfBoth, kSeasonal, kSimpleDouble, kSimple, kNone, kCases };
  int32_t met[kCases] = {};
  auto series = [](int kind, int32_t season, unsigned seed) {
    std::vector<double> e = ar1(160, kind == 4 ? 0.6 : 0.0, seed);
    std::vector<double> y(e.size());
    for (size_t t = 0; t < y.size(); ++t) {
      const size_t s = static_cast<size_t>(season);
      const double seasonal = (kind == 2 || kind == 3) && t >= s ? y[t - s] : 0.0;
      const double simple = (kind == 1 || kind == 3) && t >= 1 ? y[t - 1] : 0.0;
      const double both = kind == 3 && t > s ? y[t - s - 1] : 0.0;
      y[t] = e[t] + seasonal + simple - both;
      if (kind == 4) y[t] += 3.0 * std::sin(2.0 * M_PI * static_cast<double>(t % s) / season);
    }
    if (kind == 5) y = integrate(integrate(e));
    return y;
  };
  for (int32_t season : {2, 4, 12, 24}) {
    for (int kind = 0; kind < 6; ++kind) {
      for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << "season " << season << " kind " << kind << " seed " << seed);
        const std::vector<double> y = series(kind, season, seed);
        const Decision out = decide(y, settingsFor(y, season, 1));
        ASSERT_EQ(out.status, 0);
        const DifferencingDecision& first = *out.slots[0];
        const DifferencingDecision& second = *out.slots[1];
        const bool simple = first.status == 1;
        const bool seasonal = second.status == 1;
        int32_t d = 0, seasonalD = 0, byCount = 0;
        Branch branch = kNone;
        if (simple && seasonal) {
          const bool doubleRoot =
              season <= 12 ? first.doubleRootStatus == 1 : out.slots[2]->status == 1;
          const bool more =
              season <= 12 ? first.nonRejections > second.nonRejections : first.nonRejections >= 2;
          if (doubleRoot) {
            d = seasonalD = 1;
            branch = kBoth;
          } else if (more) {
            d = byCount = 1;
            branch = kCount;
          } else {
            seasonalD = 1;
            branch = kSeasonalOfBoth;
          }
          if (season > 12) {
            EXPECT_EQ(out.slots[2]->stageMarker, doubleRoot ? 3 : 0);
          }
        } else if (seasonal) {
          seasonalD = 1;
          branch = kSeasonal;
        } else if (simple) {
          // The double root of two simple roots, whatever the season.
          EXPECT_EQ(first.season, 1);
          UnitRootSettings s = settingsFor(y, 1, 1);
          for (int32_t c = 0; c < 3; ++c) {
            double f = 0.0;
            ASSERT_EQ(dgsDoubleRootStatistic(s, y.data(), c, &f), 0);
            EXPECT_NEAR(first.doubleRoot[static_cast<size_t>(5 * c)], f, 1e-9 * f) << c;
          }
          d = first.doubleRootStatus == 1 ? 2 : 1;
          branch = d == 2 ? kSimpleDouble : kSimple;
        }
        ++met[branch];
        EXPECT_EQ(first.d, d);
        EXPECT_EQ(first.seasonalD, seasonalD);
        EXPECT_EQ(first.chosenByCount, byCount);
      }
    }
  }
  for (int b = 0; b < kCases; ++b) EXPECT_GE(met[b], 1) << "branch " << b;
}
