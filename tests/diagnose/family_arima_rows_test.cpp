// The result rows of the ARIMA families: the texts of the specification row, the selection
// rows of selected, refused and never identified candidates, the dates and observation
// numbers of outlier rows, and the cell rows and ORDERINFO block of the order tables.
#include "diagnose/family_arima_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "interval/name_parser.h"
#include "runtime/missing.h"

namespace {

template <int N>
std::u16string text(const DiagTextField<N>& field) {
  return std::u16string(field.units, static_cast<size_t>(field.length));
}

TEST(DiagnoseArimaRows, SpecificationRowTexts) {
  // The constant column reads the no-intercept flag; an unknown flag is an error. A criterion
  // name longer than the field is cut to its eight units.
  struct Case {
    int32_t noIntercept;
    int32_t criterionCode;
    const char16_t* constant;
    const char16_t* criterion;
  };
  const Case cases[] = {{0, 3, u"YES", u"RMSE"},
                        {1, 43, u"NO", u"MAPE"},
                        {7, 12, u"Error", u"A_ADJ_RS"},
                        {1, 9999, u"NO", u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterionCode);
    ArimaSpecRowValues v;
    v.status = u"Not Enough Data";
    v.transformCode = 1;
    v.noIntercept = c.noIntercept;
    v.criterionCode = c.criterionCode;
    v.p = 2;
    v.seasonalD = 1;
    v.outliers = 3;
    v.criterion = 1.5;
    ArimaSpecRow row;
    dgArimaSpecRow(u"sales", v, &row);
    EXPECT_EQ(dgNameView(row.series), u"sales");
    EXPECT_EQ(text(row.status), u"Not Enough Data");
    EXPECT_EQ(text(row.transform), u"LOG");
    EXPECT_EQ(text(row.constant), c.constant);
    EXPECT_EQ(text(row.criterionName), c.criterion);
    EXPECT_EQ(row.p, 2);
    EXPECT_EQ(row.seasonalD, 1);
    EXPECT_EQ(row.outliers, 3);
    EXPECT_EQ(row.criterion, 1.5);
  }
}

TEST(DiagnoseArimaRows, SelectionRows) {
  // Selected (REQUIRED when its mode is 1; a remark only for "Not Improved" and
  // "Insignificant"), refused with its reason, collinear (no differencing or delay), never
  // identified (no transform name).
  DiagRegressorEntry chosen;
  chosen.delay = 2;
  chosen.numerator = 1;
  chosen.differencing.lags = {1, 12};
  chosen.transform.code = 1;
  DiagRegressorEntry remarked = chosen;
  remarked.reason = kDgsReasonNotImproved;
  DiagRegressorEntry refused = chosen;
  refused.selected = false;
  refused.reason = kDgsReasonInsignificant;
  DiagRegressorEntry collinear = chosen;
  collinear.selected = false;
  collinear.reason = kDgsReasonCollinearity;
  collinear.delay = -1;
  DiagRegressorEntry unidentified;
  unidentified.selected = false;
  unidentified.reason = kDgsReasonNotFound;
  unidentified.delay = -1;
  struct Case {
    const char* name;
    const DiagRegressorEntry* entry;
    int32_t mode;
    const char16_t* selected;
    const char16_t* status;
    const char16_t* transform;
    int32_t d, seasonalD, delay;
  };
  const Case cases[] = {
      {"chosen", &chosen, 0, u"YES", u"OK", u"LOG", 1, 1, 2},
      {"required", &chosen, 1, u"REQUIRED", u"OK", u"LOG", 1, 1, 2},
      {"not improved", &remarked, 0, u"YES", u"Not Improved", u"LOG", 1, 1, 2},
      {"insignificant", &refused, 0, u"NO", u"Insignificant", u"LOG", 1, 1, 2},
      {"collinear", &collinear, 0, u"NO", u"Collinearity", u"", -1, -1, -1},
      {"never identified", &unidentified, 0, u"NO", u"Not Found", u"", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArimaSelectRow row;
    dgArimaSelectRow(u"sales", u"price", 1, c.mode, *c.entry, &row);
    EXPECT_EQ(dgNameView(row.variable), u"price");
    EXPECT_EQ(text(row.selected), c.selected);
    EXPECT_EQ(text(row.status), c.status);
    EXPECT_EQ(text(row.transform), c.transform);
    if (std::u16string(c.transform).empty()) {
      EXPECT_EQ(row.transform.units[0], u'\0');
    }
    EXPECT_EQ(row.kind, 1);
    EXPECT_EQ(row.d, c.d);
    EXPECT_EQ(row.seasonalD, c.seasonalD);
    EXPECT_EQ(row.delay, c.delay);
  }
  // An event row carries no transform and no transfer-function orders.
  ArimaSelectRow event;
  dgArimaSelectRow(u"sales", u"promo", 2, 0, chosen, &event);
  EXPECT_EQ(event.kind, 2);
  EXPECT_EQ(event.transform.length, 0);
  EXPECT_EQ(event.numerator, 0);
}

TEST(DiagnoseArimaRows, OutlierRowsAreDatedByTheirPlaceInTheSpan) {
  // A span that starts at observation 6 of the series (first used index 5) on 1 March 1990:
  // the outlier at span position 3 is observation 9 and is dated 1 June 1990; a temporary
  // level shift keeps its duration; without dates the date is missing.
  TimeInterval month{};
  ASSERT_EQ(ivlParseName(u"MONTH", -1, &month), 0);
  // Days since 1 January 1960 (Python: (date(1990, 3, 1) - date(1960, 1, 1)).days, and the
  // same for 1 June 1990).
  const double march1990 = 11017.0;
  const double june1990 = 11109.0;
  DiagOutlierList list;
  ASSERT_TRUE(list.append(3, 0, kOutlierAdditive, 2.5, 0.001, 10.8));
  ASSERT_TRUE(list.append(7, 4, kOutlierTemporaryShift, -1.0, 0.01, 6.6));
  OutlierDating dating{5, &month, march1990};
  ArimaOutlierRow row;
  dgArimaOutlierRow(u"sales", u"ARIMA", list, 0, dating, &row);
  EXPECT_EQ(row.observation, 9);
  EXPECT_EQ(row.date, june1990);
  EXPECT_EQ(text(row.type), u"AO");
  EXPECT_EQ(row.typeCode, 1);
  EXPECT_EQ(row.duration, 0);
  EXPECT_EQ(row.effect, 2.5);
  EXPECT_EQ(row.statistic, 10.8);
  EXPECT_EQ(row.probability, 0.001);
  dgArimaOutlierRow(u"sales", u"ARIMA_REG", list, 1, OutlierDating{5, nullptr, 0.0}, &row);
  EXPECT_EQ(text(row.model), u"ARIMA_REG");
  EXPECT_EQ(text(row.type), u"TLS");
  EXPECT_EQ(row.duration, 4);
  EXPECT_EQ(row.observation, 13);
  EXPECT_TRUE(rtIsMissing(row.date));
}

TEST(DiagnoseArimaRows, OrderRowsFollowTheMethodsTable) {
  // SCAN cells (AR order outer, MA order inner) with their probabilities and the level; the
  // information-criterion table with a missing second value and level; a method without a
  // table gives no rows and status -18.
  OrderTables tables;
  ScanRecord& scan = tables.scan;
  scan.pmin = 0, scan.pmax = 1, scan.qmin = 1, scan.qmax = 2;
  scan.significance = 0.05;
  scan.correlations = {0.1, 0.2, 0.3, 0.4};
  scan.pValues = {0.5, 0.6, 0.7, 0.8};
  OrderInfoBlock info;
  std::vector<OrderSelectRow> rows;
  dgOrderSelectRows(u"sales", 1, tables, &info, &rows);
  EXPECT_EQ(info.method, 1);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.significance, 0.05);
  EXPECT_EQ((std::vector<int32_t>{info.pmin, info.pmax, info.qmin, info.qmax}),
            (std::vector<int32_t>{0, 1, 1, 2}));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].p, 0);
  EXPECT_EQ(rows[1].q, 2);
  EXPECT_EQ(rows[2].p, 1);
  EXPECT_EQ(rows[2].q, 1);
  EXPECT_EQ(rows[2].first, 0.3);
  EXPECT_EQ(rows[2].second, 0.7);
  EXPECT_TRUE(rtIsMissing(rows[2].unused[0]));

  InfoCriterionTable& ic = tables.infoCriterion;
  ic.pmin = 0, ic.pmax = 0, ic.qmin = 0, ic.qmax = 1;
  ic.criteria = {-2.0, -3.0};
  dgOrderSelectRows(u"sales", 0, tables, &info, &rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].first, -3.0);
  EXPECT_TRUE(rtIsMissing(rows[1].second));
  EXPECT_TRUE(rtIsMissing(info.significance));

  dgOrderSelectRows(u"sales", 2, tables, &info, &rows);  // ESACF never ran
  EXPECT_EQ(info.status, -18);
  EXPECT_TRUE(rows.empty());
}

}  // namespace
