// The tentative-order search: the three identification methods on the log airline series
// differenced at lags 1 and 12 (with the log transform applied by the search), the criteria
// attached to the tentative orders, and the failure path.
#include "diagnose/order_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

OrderSearchSettings airlineSettings(int32_t method) {
  OrderSearchSettings s;
  s.method = method;
  s.longArMin = 1;
  s.longArMax = 12;
  s.pmax = 3;
  s.qmax = 3;
  s.n = s.fitLength = 144;
  s.transform.code = 1;
  dgsDifferenceList(1, 1, 12, &s.differencing);
  return s;
}

TEST(DiagnoseOrderSearch, AirlineTentativeOrders) {
  // Every method finds tentative orders on the differenced log passengers; each carries the
  // information criterion of its cell.
  const auto raw = test_support::exampleSeries("airline.csv");
  for (int32_t method : {0, 1, 2}) {
    const OrderSearchSettings s = airlineSettings(method);
    OrderTables tables;
    ASSERT_EQ(dgsOrderSetup(s, OrderFitSettings{}, &tables), 0);
    OrderSelection selection;
    ASSERT_EQ(dgsOrderSearch(nullptr, s, OrderFitSettings{}, raw.data(), &tables, &selection), 0) << method;
    ASSERT_EQ(selection.status, 1) << method;
    EXPECT_EQ(selection.p, selection.tentativeP);
    EXPECT_EQ(selection.q, selection.tentativeQ);
    EXPECT_DOUBLE_EQ(selection.tentativeCriterion,
                     tables.infoCriterion.at(selection.tentativeP, selection.tentativeQ));
    EXPECT_EQ(selection.candidateP.empty(), method == 0);
    for (size_t k = 0; k < selection.candidateP.size(); ++k) {
      EXPECT_DOUBLE_EQ(selection.candidateCriteria[k],
                       tables.infoCriterion.at(selection.candidateP[k], selection.candidateQ[k]));
    }
  }
}

TEST(DiagnoseOrderSearch, MethodZeroTakesTheSmallestCell) {
  const auto raw = test_support::exampleSeries("airline.csv");
  const OrderSearchSettings s = airlineSettings(0);
  OrderTables tables;
  dgsOrderSetup(s, OrderFitSettings{}, &tables);
  OrderSelection selection;
  ASSERT_EQ(dgsOrderSearch(nullptr, s, OrderFitSettings{}, raw.data(), &tables, &selection), 0);
  for (int p = 0; p <= 3; ++p) {
    for (int q = 0; q <= 3; ++q) {
      EXPECT_LE(selection.tentativeCriterion, tables.infoCriterion.at(p, q));
    }
  }
}

TEST(DiagnoseOrderSearch, FailurePath) {
  const auto raw = test_support::exampleSeries("airline.csv");
  // Bad ranges: -992, with the fallback orders min(5, L/2 - 1) of the working length 131.
  OrderSearchSettings s = airlineSettings(0);
  s.pmin = 3;
  s.pmax = 2;
  OrderTables tables;
  dgsOrderSetup(s, OrderFitSettings{}, &tables);
  OrderSelection selection;
  EXPECT_EQ(dgsOrderSearch(nullptr, s, OrderFitSettings{}, raw.data(), &tables, &selection), 0);
  EXPECT_EQ(selection.status, -992);
  EXPECT_EQ(selection.p, 5);
  EXPECT_EQ(selection.q, 5);
  // A short series for SCAN: too few observations becomes -2; fallback min(5, 6 / 2 - 1) = 2.
  OrderSearchSettings shortSeries = airlineSettings(1);
  shortSeries.differencing = DiagLagList{};
  shortSeries.longArMin = shortSeries.longArMax = 0;
  shortSeries.pmax = shortSeries.qmax = 0;
  shortSeries.n = shortSeries.fitLength = 6;
  dgsOrderSetup(shortSeries, OrderFitSettings{}, &tables);
  EXPECT_EQ(dgsOrderSearch(nullptr, shortSeries, OrderFitSettings{}, raw.data(), &tables, &selection), 0);
  EXPECT_EQ(selection.status, -2);
  EXPECT_EQ(selection.p, 2);
  EXPECT_EQ(selection.q, 2);
}

// The default long-autoregression range (0..0, none asked for) on two series of n = 1000 from a
// 64-bit LCG (uniform innovations of variance 1): an AR(1) with phi 0.6 and mean 100 and an
// MA(1) with theta 0.6 and mean 100. With order 0 the MA columns would be the centred series
// itself, so cell (0, q) would equal cell (q, 0) and the AR(1) would be taken for an MA(1); the
// search fits the long autoregression over 1..pmax + qmax instead. The cells against
// order_search_long_ar_reference.py (Yule-Walker long AR by AIC, then least squares per cell,
// computed with statsmodels and numpy); statsmodels' ARIMA fits rank the two models alike by BIC.
std::vector<double> lcgUniform(int n) {
  std::vector<double> u(static_cast<size_t>(n));
  uint64_t state = 20261229;
  for (double& v : u) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * std::sqrt(12.0);
  }
  return u;
}

TEST(DiagnoseOrderSearch, DefaultLongAutoregressionSeparatesArFromMa) {
  const std::vector<double> u = lcgUniform(1000);
  std::vector<double> ar(u.size());
  std::vector<double> ma(u.size());
  double x = 0.0;
  for (size_t t = 0; t < u.size(); ++t) {
    x = 0.6 * x + u[t];
    ar[t] = 100.0 + x;
    ma[t] = 100.0 + u[t] + (t > 0 ? 0.6 * u[t - 1] : 0.0);
  }
  struct Case {
    const char* name;
    const std::vector<double>* y;
    int32_t longOrder;
    int32_t p, q;
    double cells[5];  // (0,0), (1,0), (0,1), (1,1), (2,0)
  };
  const Case cases[] = {
      {"AR(1)",
       &ar,
       4,
       1,
       0,
       {0.4741998046, -0.0314148181, 0.2118120846, -0.0245543251, -0.0257029042}},
      {"MA(1)",
       &ma,
       5,
       0,
       1,
       {0.2975938042, 0.0523794506, -0.0246770493, -0.0208220769, -0.0069115212}},
  };
  const int32_t at[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderSearchSettings s;
    s.pmax = s.qmax = 3;
    s.n = s.fitLength = 1000;
    OrderTables tables;
    ASSERT_EQ(dgsOrderSetup(s, OrderFitSettings{}, &tables), 0);
    OrderSelection selection;
    ASSERT_EQ(dgsOrderSearch(nullptr, s, OrderFitSettings{}, c.y->data(), &tables, &selection), 0);
    ASSERT_EQ(selection.status, 1);
    EXPECT_EQ(tables.infoCriterion.longArOrder, c.longOrder);
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(tables.infoCriterion.at(at[k][0], at[k][1]), c.cells[k], 1e-9)
          << "cell (" << at[k][0] << ", " << at[k][1] << ")";
    }
    EXPECT_EQ(selection.tentativeP, c.p);
    EXPECT_EQ(selection.tentativeQ, c.q);
  }
}

// The default range follows the working length L: K = pmax + qmax bounded by 10 log10(L) and
// (L - 1) / 3; when K is 0 (no order to describe, or too short a series) order 0 stays, and so
// it does on a seasonal working series, whose cells hold no seasonal lag.
TEST(DiagnoseOrderSearch, DefaultLongAutoregressionOnShortSeries) {
  const std::vector<double> u = lcgUniform(40);
  struct Case {
    int64_t n;
    int32_t orders;  // pmax = qmax
    int32_t season;
    int32_t longArMin, longArMax;
  };
  const Case cases[] = {
      {40, 5, 1, 1, 10},  // min(10, 16, 13)
      {14, 5, 1, 1, 4},   // min(10, 11, 4)
      {5, 1, 1, 1, 1},    // min(2, 6, 1)
      {3, 0, 1, 0, 0},    // K = 0
      {40, 5, 4, 0, 0},   // seasonal
  };
  for (const Case& c : cases) {
    OrderSearchSettings s;
    s.pmax = s.qmax = c.orders;
    s.n = s.fitLength = c.n;
    OrderFitSettings fit;
    fit.season = c.season;
    OrderTables tables;
    ASSERT_EQ(dgsOrderSetup(s, fit, &tables), 0);
    OrderSelection selection;
    ASSERT_EQ(dgsOrderSearch(nullptr, s, fit, u.data(), &tables, &selection), 0);
    EXPECT_EQ(selection.status, 1) << c.n;
    EXPECT_EQ(tables.infoCriterion.longArMin, c.longArMin) << c.n;
    EXPECT_EQ(tables.infoCriterion.longArMax, c.longArMax) << c.n;
    EXPECT_GE(tables.infoCriterion.longArOrder, c.longArMin) << c.n;
    EXPECT_LE(tables.infoCriterion.longArOrder, c.longArMax) << c.n;
  }
}

}  // namespace
