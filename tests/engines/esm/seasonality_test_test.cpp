// The seasonality test: its season means by generalised least squares under a fixed AR(1)
// correlation and its Wald statistic against nlme::gls (seasonality_gls_reference.R), then the
// decisions and statuses on series that are and are not seasonal or cannot be tested.
#include "engines/esm/seasonality_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonality_support.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double kEps = 1.110223024625157e-16;

TEST(EsmSeasonGls, AgreesWithGlsUnderFixedAr1) {
  struct Case {
    const char* file;
    int32_t n, s;
    double phi;
    std::vector<double> estimates;
    double q;
  };
  const Case cases[] = {
      {"airline.csv",
       60,
       12,
       0.6,
       {152.844437860350, 157.007653988832, 177.772911181002, 169.610944688105, 166.518563445371,
        184.764465788068, 202.054225674250, 205.705112406899, 183.824029114721, 161.482686919801,
        140.283394570162, 158.906340772566},
       12471.5753384806},
      {"lynx.csv",
       30,
       4,
       -0.2,
       {1402.89513945113, 1356.68625589771, 1374.28969860369, 1791.75016850594},
       870570.161250121},
      {"nile.csv", 40, 2, 0.3, {1012.35503795815, 1040.42118581807}, 13158.6730933852},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<double> y = test_support::exampleSeries(c.file);
    y.resize(c.n);
    std::vector<double> means(c.s, 0.0), estimates(c.s), work(esmSeasonGlsWorkDoubles(c.s));
    const double q =
        esmSeasonGls(y.data(), c.n, c.s, c.phi, kEps, means.data(), estimates.data(), work.data());
    for (int32_t j = 0; j < c.s; ++j) EXPECT_NEAR(estimates[j], c.estimates[j], 1e-8) << j;
    EXPECT_NEAR(q, c.q, 1e-9 * c.q);
  }
}

struct TestRun {
  int32_t status;
  EsmSeasonalityResult result;
};

TestRun runTest(const std::vector<double>& y, int32_t s, std::vector<int32_t> lags = {},
                int32_t order = 1) {
  test_support::TrackingPool pool;
  TestRun run{0, {kRtMissing, kRtMissing, kRtMissing}};
  run.status = esmSeasonalityTest(
      pool.pool(), y.data(), static_cast<int32_t>(y.size()), lags.empty() ? nullptr : lags.data(),
      static_cast<int32_t>(lags.size()), order, s, kEps, 0.05, &run.result);
  EXPECT_EQ(pool.live(), 0);
  return run;
}

TEST(EsmSeasonalityTest, DecisionsOnSeasonalAndOtherSeries) {
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  std::vector<double> pattern(48), constant(48, 5.0);
  for (int32_t t = 0; t < 48; ++t) pattern[t] = 10.0 + (t % 4) * (t % 4);
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t s;
    std::vector<int32_t> lags;
    int32_t expected;
  };
  const Case cases[] = {
      {"airline, monthly", airline, 12, {}, 1},
      {"airline differenced", airline, 12, {1}, 1},
      {"nile with a made-up season of 12", nile, 12, {}, 0},
      {"a constant: no variance around the mean", constant, 4, {}, 0},
      {"its season means exactly: nothing left", pattern, 4, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestRun run = runTest(c.y, c.s, c.lags);
    EXPECT_EQ(run.status, c.expected);
  }
  // The airline seasons are far from equal: a tiny p-value and the smaller criterion.
  const TestRun run = runTest(airline, 12);
  EXPECT_LT(run.result.pValue, 1e-6);
  EXPECT_LT(run.result.criterionWithSeasons, run.result.criterionWithoutSeasons);
}

TEST(EsmSeasonalityTest, TheSameDecisionInEveryUnit) {
  // The cases above in four units: a seasonal series is seasonal and a constant one has no
  // variance at every scale, and the p-value of the airline seasons does not move (a variance
  // below an absolute 1.1e-16 counted as none, so the airline in units of 1e-10, whose
  // differences vary by about 3e-9, had "no variance" and no season).
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  std::vector<double> pattern(48);
  for (int32_t t = 0; t < 48; ++t) pattern[t] = 10.0 + (t % 4) * (t % 4);
  const TestRun reference = runTest(airline, 12, {1});
  for (const double factor : {1.0, 1e-7, 1e-10, 1e7}) {
    SCOPED_TRACE(factor);
    const auto scaled = [factor](std::vector<double> v) {
      for (double& x : v) x *= factor;
      return v;
    };
    EXPECT_EQ(runTest(scaled(airline), 12).status, 1);
    const TestRun differenced = runTest(scaled(airline), 12, {1});
    EXPECT_EQ(differenced.status, 1);
    EXPECT_NEAR(differenced.result.pValue, reference.result.pValue, 1e-9 * reference.result.pValue);
    EXPECT_EQ(runTest(scaled(nile), 12).status, 0);
    EXPECT_EQ(runTest(std::vector<double>(48, 5.0 * factor), 4).status, 0);
    EXPECT_EQ(runTest(scaled(pattern), 4).status, 1);
  }
}

TEST(EsmSeasonalityTest, LongSeasonsUsePlainSeasonMeans) {
  // s = 52 uses no autoregression: with two noise-free years the season means explain the
  // series, so its residual variance is 0 (criterion -DBL_MAX) and no F test can be made.
  std::vector<double> weekly(2 * 52 + 8);
  for (size_t t = 0; t < weekly.size(); ++t) weekly[t] = std::sin(0.37 * (t % 52)) + 0.001 * t;
  const TestRun run = runTest(weekly, 52);
  EXPECT_GE(run.status, 0);
  EXPECT_LT(run.result.criterionWithSeasons, run.result.criterionWithoutSeasons);
}

TEST(EsmSeasonalityTest, RefusesWhatCannotBeTested) {
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const std::vector<double> five(airline.begin(), airline.begin() + 5);
  std::vector<double> gappy(airline.begin(), airline.begin() + 24);
  for (size_t t = 1; t < gappy.size(); t += 2) gappy[t] = kRtMissing;
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t s;
    std::vector<int32_t> lags;
    int32_t order;
    int32_t expected;
  };
  const Case cases[] = {
      {"five values", five, 2, {}, 1, kEsmSeasTestTooFew},
      {"a lag of 0", airline, 12, {0}, 1, kEsmSeasTestBadLags},
      {"lags beyond the series", airline, 12, {140}, 1, kEsmSeasTestBadLags},
      {"a negative order", airline, 12, {}, -1, kEsmSeasTestBadOrder},
      {"a season as long as the series", five, 2, {}, 1, kEsmSeasTestTooFew},
      {"season beyond the series", airline, 138, {}, 1, kEsmSeasTestBadOrder},
      {"a negative season", airline, -1, {}, 1, kEsmSeasTestBadSeason},
      {"too few values after differencing", gappy, 2, {1}, 1, kEsmSeasTestTooFew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runTest(c.y, c.s, c.lags, c.order).status, c.expected);
  }
  // Every season but one empty: no F test, p-value 0.9999999, not seasonal.
  std::vector<double> single(36, kRtMissing);
  for (int32_t t = 0; t < 36; t += 3) single[t] = 1.0 + 0.5 * t + (t % 2);
  const TestRun run = runTest(single, 3, {}, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.result.pValue, 0.9999999);
  // No pool memory: -1.
  test_support::TrackingPool refusing(nullptr, 0);
  EsmSeasonalityResult result{};
  EXPECT_EQ(esmSeasonalityTest(refusing.pool(), airline.data(), 144, nullptr, 0, 1, 12, kEps, 0.05,
                               &result),
            kEsmSeasTestNoMemory);
}

}  // namespace
