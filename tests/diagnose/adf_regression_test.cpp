// The Dickey-Fuller regressions against an independent implementation (statsmodels' adfuller
// and OLS, tests/diagnose/adf_reference.py), their failure statuses, and the guarded division.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnose/df_regression.h"
#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

struct AdfRun {
  int32_t status = 0;
  UnitRootWork work;
};

AdfRun runAdf(const std::vector<double>& y, int32_t season, const std::vector<int32_t>& lags) {
  AdfRun run;
  EXPECT_EQ(dgsUnitRootWorkInit(1, 1, -1, season, lags.empty() ? 0 : lags[0],
                                static_cast<int32_t>(lags.size()), lags.data(),
                                static_cast<int64_t>(y.size()), &run.work),
            0);
  std::vector<double> differences(y.size());
  run.status =
      dgsAdfRegressions(y.data(), static_cast<int64_t>(y.size()), &run.work, differences.data());
  return run;
}

std::vector<double> differenced(const std::vector<double>& y) {
  std::vector<double> d(y.size() - 1);
  for (size_t t = 1; t < y.size(); ++t) d[t - 1] = y[t] - y[t - 1];
  return d;
}

TEST(DiagnoseAdfRegressions, AgreeWithStatsmodels) {
  // tau from statsmodels.tsa.stattools.adfuller(y, maxlag=p, regression=..., autolag=None) and
  // rho = N (alpha - 1) / (1 - sum phi) from the same OLS (adf_reference.py). Rows: zero mean,
  // single mean, trend.
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t lag;
    double rho[3];
    double tau[3];
  };
  const auto airline = test_support::exampleSeries("airline.csv", true);
  const auto nile = test_support::exampleSeries("nile.csv");
  const Case cases[] = {
      {"log airline p=0",
       airline,
       0,
       {0.2095466228, -5.2261794013, -41.8325639367},
       {0.9127422911, -1.8160498059, -4.8500503948}},
      {"log airline p=2",
       airline,
       2,
       {0.1898037390, -5.2113863258, -147.3046414586},
       {0.7961238017, -1.6501776246, -6.7142595308}},
      {"Nile p=0",
       nile,
       0,
       {-1.9835559394, -49.0727224541, -61.8483567423},
       {-1.1170486082, -5.6646096950, -6.6079914208}},
      {"Nile p=2",
       nile,
       2,
       {-0.7340140554, -24.1433950187, -39.4450319092},
       {-0.7956483177, -3.1588208847, -3.9313056929}},
      {"differenced log airline p=2",
       differenced(airline),
       2,
       {-208.8732994800, -220.2775573965, -220.7887522034},
       {-7.6337425075, -7.7107280657, -7.6877134571}},
  };
  for (const Case& c : cases) {
    const AdfRun run = runAdf(c.y, 1, {c.lag});
    ASSERT_EQ(run.status, 0) << c.name;
    for (int k = 0; k < 3; ++k) {
      const DfStatisticsRow& row = run.work.results[k][0];
      EXPECT_NEAR(row.rho, c.rho[k], 1e-7 * std::fabs(c.rho[k]) + 1e-9) << c.name << " " << k;
      EXPECT_NEAR(row.tau, c.tau[k], 1e-8 * std::fabs(c.tau[k]) + 1e-9) << c.name << " " << k;
    }
  }
}

TEST(DiagnoseAdfRegressions, SeasonalLevelsRegression) {
  // y_t on (1, y_{t-12}) and on y_{t-12} alone, fitted with statsmodels OLS (adf_reference.py).
  const auto airline = test_support::exampleSeries("airline.csv", true);
  const AdfRun run = runAdf(airline, 12, {0});
  ASSERT_EQ(run.status, 0);
  EXPECT_NEAR(run.work.results[1][0].rho, -5.7533644578, 1e-8);
  EXPECT_NEAR(run.work.results[1][0].tau, -3.5109285388, 1e-8);
  EXPECT_NEAR(run.work.results[0][0].rho, 2.8337276083, 1e-8);
  EXPECT_NEAR(run.work.results[0][0].tau, 20.9195951269, 1e-7);
  // The seasonal tests have no trend case.
  EXPECT_EQ(run.work.results[2][0].rho, 0.0);
}

TEST(DiagnoseAdfRegressions, FailuresBeforeAnyRegression) {
  struct Case {
    const char* name;
    std::vector<double> y;
    std::vector<int32_t> lags;
    int32_t status;
  };
  const Case cases[] = {
      {"constant", std::vector<double>(20, 3.0), {1}, kDgsDfConstant},
      {"linear trend", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1}, kDgsDfConstantDiff},
      {"three values", {1, 4, 2}, {0}, kDgsDfTooFew},
      {"one value", {1}, {0}, kDgsDfTooFew},
      {"negative lag", {1, 4, 2, 7, 3, 9}, {-1}, kDgsDfBadArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runAdf(c.y, 1, c.lags).status, c.status) << c.name;
  }
}

TEST(DiagnoseAdfRegressions, MissingValueRemovesTheRowsThatReferenceIt) {
  // With p = 2 the rows t = 3 .. n-1 are used; a missing y_s removes the rows that hold y_s
  // as the level, d_s or d_{s+1} as a difference: t = s, s+1, s+2, s+3.
  std::vector<double> y = test_support::exampleSeries("nile.csv");
  const AdfRun full = runAdf(y, 1, {2});
  y[50] = kRtMissing;
  AdfRun gap = runAdf(y, 1, {2});
  ASSERT_EQ(gap.status, 0);
  EXPECT_EQ(full.work.main.rows, 97);
  EXPECT_EQ(gap.work.main.rows, 93);
}

TEST(DiagnoseAdfRegressions, CollinearLevelIsDropped) {
  // A linear trend with noise far below its level: the lagged level is a combination of the
  // constant and the time variable, so the trend regression drops it.
  std::vector<double> y(40);
  for (int t = 0; t < 40; ++t) y[t] = 1000.0 + 5.0 * t + 1e-7 * ((t * 7919) % 13 - 6);
  const AdfRun run = runAdf(y, 1, {0});
  ASSERT_EQ(run.status, 0);
  const DfStatisticsRow& trend = run.work.results[2][0];
  EXPECT_EQ(trend.rho, 0.0);
  EXPECT_TRUE(rtIsMissing(trend.tau));
  EXPECT_TRUE(rtIsMissing(trend.tauProbability));
}

TEST(DiagnoseAdfRegressions, GuardedDivision) {
  EXPECT_DOUBLE_EQ(dgsGuardedDivide(3.0, 2.0), 1.5);
  EXPECT_TRUE(rtIsMissing(dgsGuardedDivide(kRtMissing, 2.0)));
  EXPECT_EQ(dgsGuardedDivide(0.0, 1e-300), 0.0);
  EXPECT_EQ(rtMissingCodeChar(dgsGuardedDivide(1.0, 0.0)), u'.');
  EXPECT_EQ(rtMissingCodeChar(dgsGuardedDivide(1e10, 1e-300)), u'I');
  EXPECT_EQ(rtMissingCodeChar(dgsGuardedDivide(-1e10, 1e-300)), u'M');
}

}  // namespace
