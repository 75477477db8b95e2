// Order identification tables: the information-criterion table against a Hannan-Rissanen
// computation in statsmodels (order_tables_reference.py), the ESACF indicators and vertices of
// the published worked cases, and both methods on a simulated ARMA(1,1) series.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "diagnose/esacf.h"
#include "diagnose/info_criterion_table.h"
#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

// y_t = 0.6 y_{t-1} + e_t + 0.5 e_{t-1}, 500 points after a burn-in of 100, seeded.
std::vector<double> arma11(unsigned seed = 20261217) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> y;
  double previous = 0.0;
  double shock = 0.0;
  for (int t = 0; t < 600; ++t) {
    const double e = normal(rng);
    previous = 0.6 * previous + e + 0.5 * shock;
    shock = e;
    if (t >= 100) y.push_back(previous);
  }
  return y;
}

TEST(DiagnoseOrderTables, InfoCriterionTableAgreesWithHannanRissanen) {
  const auto y = test_support::exampleSeries("airline.csv", true);
  int32_t lags[2] = {1, 12};
  const DifferenceList list{0, 2, lags};
  InfoCriterionTable table;
  ASSERT_EQ(dgsInfoCriterionTableInit(144, 4, 4, 0, 2, 0, 2, &table), 0);
  ASSERT_EQ(dgsInfoCriterionTable(y.data(), 144, &list, &table), 0);
  EXPECT_EQ(table.longArOrder, 4);
  const double expected[3][3] = {{-6.1802791983, -6.2817718812, -6.2668041599},
                                 {-6.2854659415, -6.2523852014, -6.2330731195},
                                 {-6.2651353200, -6.2409149709, -6.2149954699}};
  for (int p = 0; p < 3; ++p) {
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(table.at(p, q), expected[p][q], 1e-9) << p << q;
  }
}

TEST(DiagnoseOrderTables, InfoCriterionTableChecksAndMissingCells) {
  const std::vector<double> y = arma11();
  InfoCriterionTable table;
  struct Case {
    int32_t pmin, pmax, qmin, qmax;
    int64_t n;
    int32_t status;
  };
  const Case cases[] = {
      {2, 1, 0, 2, 500, kDgsIcBadArRange},
      {0, 2, 3, 2, 500, kDgsIcBadMaRange},
      {0, 5, 0, 5, 12, 0},
      {0, 5, 0, 6, 12, kDgsIcTooFew},
  };
  for (const Case& c : cases) {
    dgsInfoCriterionTableInit(c.n, 0, 2, c.pmin, c.pmax, c.qmin, c.qmax, &table);
    const int32_t status = dgsInfoCriterionTable(y.data(), c.n, nullptr, &table);
    if (c.status == 0) {
      EXPECT_GE(status, 0);
    } else {
      EXPECT_EQ(status, c.status);
      for (double v : table.criteria) EXPECT_TRUE(rtIsMissing(v));
    }
  }
  // A long AR of order 0 (range 0..0): the residuals are the mean-corrected series, and cells
  // with p > 0 = t and q > 0 cannot be formed while q = 0 can.
  dgsInfoCriterionTableInit(500, 0, 0, 0, 2, 0, 2, &table);
  ASSERT_GE(dgsInfoCriterionTable(y.data(), 500, nullptr, &table), 0);
  EXPECT_EQ(table.longArOrder, 0);
  EXPECT_TRUE(rtIsMissing(table.at(1, 1)));
  EXPECT_FALSE(rtIsMissing(table.at(2, 0)));
}

TEST(DiagnoseOrderTables, SimulatedArmaOneOneHasItsVertexAtOneOne) {
  // Identification is a statistical decision: over twenty seeded ARMA(1,1) series of 500 points
  // the smallest information criterion must lie at (1, 1) in most, and (1, 1) must be among the
  // ESACF vertices in a good part. The ESACF cells inside the triangle scatter wider than their
  // Bartlett standard errors say, so a 5 x 5 table often has a significant one: the iterated
  // regressions of esacf_reference.py, on twenty series of the same model from its generator,
  // have (1, 1) among the vertices in 10 (esacf_large_sample_test.cpp has the stronger checks).
  int32_t minicHits = 0;
  int32_t esacfHits = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<double> y = arma11(seed);
    InfoCriterionTable table;
    dgsInfoCriterionTableInit(500, 1, 12, 0, 4, 0, 4, &table);
    ASSERT_GE(dgsInfoCriterionTable(y.data(), 500, nullptr, &table), 0);
    int32_t bestP = 0;
    int32_t bestQ = 0;
    for (int p = 0; p <= 4; ++p) {
      for (int q = 0; q <= 4; ++q) {
        if (table.at(p, q) < table.at(bestP, bestQ)) {
          bestP = p;
          bestQ = q;
        }
      }
    }
    minicHits += bestP == 1 && bestQ == 1 ? 1 : 0;
    EsacfRecord esacf;
    ASSERT_EQ(dgsEsacfRecordInit(0, 4, 0, 4, 0.05, 5, &esacf), 0);
    ASSERT_EQ(dgsEsacfStatistics(y.data(), 500, nullptr, 1, &esacf), 0);
    dgsEsacfIndicators(esacf.pValues.data(), 5, 5, 0.05, esacf.indicators.data());
    const int32_t found = dgsEsacfTentativeOrders(esacf.indicators.data(), 0, 4, 0, 4, 5,
                                                  esacf.arOrders.data(), esacf.maOrders.data());
    for (int32_t i = 0; i < found; ++i) {
      esacfHits += esacf.arOrders[i] == 1 && esacf.maOrders[i] == 1 ? 1 : 0;
    }
  }
  EXPECT_GE(minicHits, 15);
  EXPECT_GE(esacfHits, 6);
}

TEST(DiagnoseOrderTables, EsacfRowZeroIsTheSampleAutocorrelation) {
  // Row 0 with pmin = 0 is the autocorrelation of the mean-corrected series at lags 1, 2, ...
  const std::vector<double> y = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  EsacfRecord esacf;
  dgsEsacfRecordInit(0, 1, 0, 1, 0.05, 2, &esacf);
  ASSERT_GE(dgsEsacfStatistics(y.data(), 16, nullptr, 1, &esacf), 0);
  double mean = 0.0;
  for (double v : y) mean += v / 16.0;
  double c0 = 0.0, c1 = 0.0, c2 = 0.0;
  for (int t = 0; t < 16; ++t) {
    c0 += (y[t] - mean) * (y[t] - mean);
    if (t >= 1) c1 += (y[t] - mean) * (y[t - 1] - mean);
    if (t >= 2) c2 += (y[t] - mean) * (y[t - 2] - mean);
  }
  EXPECT_NEAR(esacf.values[0], c1 / c0, 1e-12);
  EXPECT_NEAR(esacf.values[1], c2 / c0, 1e-12);
  // Bartlett: se at lag 1 is 1/sqrt(n), at lag 2 sqrt(1 + 2 r1^2)/sqrt(n).
  EXPECT_NEAR(esacf.standardErrors[0], 0.25, 1e-12);
  EXPECT_NEAR(esacf.standardErrors[1], std::sqrt(1 + 2 * (c1 / c0) * (c1 / c0)) / 4.0, 1e-12);
  // Too few values, bad ranges.
  EsacfRecord bad;
  dgsEsacfRecordInit(0, 2, 0, 2, 0.05, 2, &bad);
  EXPECT_EQ(dgsEsacfStatistics(y.data(), 10, nullptr, 1, &bad), kDgsEsacfTooFew);
  dgsEsacfRecordInit(2, 1, 0, 2, 0.05, 2, &bad);
  EXPECT_EQ(dgsEsacfStatistics(y.data(), 16, nullptr, 1, &bad), kDgsEsacfBadArRange);
}

TEST(DiagnoseOrderTables, EsacfIndicatorsAndVertices) {
  const double significant = 0.01;
  const double quiet = 0.5;
  // 3 by 3 with only (0, 0) and (1, 0) significant.
  const double first[9] = {significant, quiet, quiet, significant, quiet,
                           quiet,       quiet, quiet, quiet};
  double indicators[9];
  dgsEsacfIndicators(first, 3, 3, 0.05, indicators);
  const double expectedFirst[9] = {-1, 3, 1, -1, 3, 1, 3, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(indicators[i], expectedFirst[i]) << i;
  int32_t ar[3], ma[3];
  ASSERT_EQ(dgsEsacfTentativeOrders(indicators, 0, 2, 0, 2, 3, ar, ma), 3);
  EXPECT_EQ((std::vector<int32_t>{ar[0], ma[0], ar[1], ma[1], ar[2], ma[2]}),
            (std::vector<int32_t>{0, 1, 1, 1, 2, 0}));
  // Only (1, 1) significant; a p-value equal to the level is insignificant.
  const double second[9] = {0.05, quiet, quiet, quiet, significant, quiet, quiet, quiet, quiet};
  dgsEsacfIndicators(second, 3, 3, 0.05, indicators);
  const double expectedSecond[9] = {0, 3, 1, 0, -1, 1, 3, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(indicators[i], expectedSecond[i]) << i;
  // Vertices on one diagonal (row 1 column 2, row 2 column 3): only the upper one counts.
  const double diagonal[16] = {-1, -1, -1, -1, -1, -1, 2, 1, -1, -1, -1, 1, -1, -1, -1, -1};
  ASSERT_EQ(dgsEsacfTentativeOrders(diagonal, 0, 3, 0, 3, 4, ar, ma), 1);
  EXPECT_EQ(ar[0], 1);
  EXPECT_EQ(ma[0], 2);
  // One row (pmin = pmax = 1) with its first positive cell at position 2 and qmin = 1.
  const double row[4] = {-1, -1, 2, 1};
  ASSERT_EQ(dgsEsacfTentativeOrders(row, 1, 1, 1, 4, 2, ar, ma), 1);
  EXPECT_EQ(ar[0], 1);
  EXPECT_EQ(ma[0], 3);
  EXPECT_EQ(dgsEsacfTentativeOrders(row, 1, 1, 1, 4, 0, ar, ma), -1);
}

}  // namespace
