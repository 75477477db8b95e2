// The tentative-order search: the three identification methods on the log airline series
// differenced at lags 1 and 12 (with the log transform applied by the search), the criteria
// attached to the tentative orders, and the failure path.
#include "diagnose/order_search.h"

#include <gtest/gtest.h>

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

}  // namespace
