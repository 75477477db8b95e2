// The outlier and break tables from hand-made statistics: which tables appear on request, the
// rows of each, standard errors and probabilities derived from the variances and chi-squares
// (scipy: chi2.sf(x, df)), and the summary's selection and break types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "output_capture.h"
#include "procs/ucm/output_outlier_tables.h"
#include "procs/ucm/ucm_outliers.h"
#include "runtime/missing.h"
#include "ucengine/break_checks.h"

namespace {

using namespace ucm;

class UcmOutlierTablesTest : public ::testing::Test {
 protected:
  testing_output::OutputCapture out;
  // Four time points: an additive outlier at t = 2 (chi-square 9, p = 0.0027), a point whose
  // smoothing error has no variance at t = 3.
  std::vector<double> triples = {1,          4,          0.25,         // t = 0
                                 -2,         4,          1,            // t = 1
                                 12,         16,         9,            // t = 2
                                 kRtMissing, kRtMissing, kRtMissing};  // t = 3
  // A level block: shift 6 with variance 4 at t = 1 (chi-square 9), a zero variance at t = 0.
  std::vector<double> level = {kRtMissing, kRtMissing, 6, 9, 1, 0.25, -1, 0.25};
  std::vector<double> levelVar = {0, 4, 4, 4};
  // A season block of three states: at t = 3 estimates 1, 2, 3 with chi-square 20 (p = 1.7e-4).
  std::vector<double> season = std::vector<double>(16, 0.0);
  std::vector<double> seasonVar = std::vector<double>(12, 1.0);

  UcpOutlierOutput output() {
    season[12] = 1;
    season[13] = 2;
    season[14] = 3;
    season[15] = 20;
    UcpOutlierOutput o;
    o.points = 4;
    o.additiveOutliers = triples.data();
    o.breaks = {{2, 0, 4, 2, level.data(), levelVar.data()},
                {4, 1, 4, 4, season.data(), seasonVar.data()}};
    o.maxCount = 5;
    o.maxPercent = 100;
    return o;
  }
  const host::ReportTable& table(const std::string& title) {
    EXPECT_EQ(out.tables.count(title), 1u) << title;
    return out.tables[title];
  }
};

TEST_F(UcmOutlierTablesTest, DetailTablesOnRequestOnlyForOneElementBlocks) {
  UcpOutlierOutput o = output();
  ucpWriteBreakTables(out.manager, o);
  EXPECT_TRUE(out.tables.empty());
  o.printDetail = true;
  ucpWriteBreakTables(out.manager, o);
  // The additive outliers and the level; the three-state season gets no table of its own.
  EXPECT_EQ(out.order, (std::vector<std::string>{"Additive Outliers", "Level Shifts"}));
  const host::ReportTable& ao = table("Additive Outliers");
  EXPECT_EQ(ao.headers, (std::vector<std::string>{"Obs", "Estimate", "Standard Error", "Chi-Square",
                                                  "DF", "Pr > ChiSq"}));
  ASSERT_EQ(ao.rows.size(), 4u);
  EXPECT_EQ(ao.rows[0][0], "1");
  EXPECT_NEAR(out.cell(ao.title, 2, "Estimate"), 12, 1e-12);
  EXPECT_NEAR(out.cell(ao.title, 2, "Standard Error"), 4, 1e-12);
  EXPECT_NEAR(out.cell(ao.title, 2, "Pr > ChiSq"), 0.0027, 1e-4);  // chi2.sf(9, 1)
  EXPECT_EQ(ao.rows[3][1], ".");  // missing statistics stay missing, the row stays
  EXPECT_EQ(ao.rows[3][5], ".");
  const host::ReportTable& shifts = table("Level Shifts");
  ASSERT_EQ(shifts.rows.size(), 4u);
  EXPECT_EQ(shifts.rows[0][2], ".");  // variance 0: no standard error
  EXPECT_NEAR(out.cell(shifts.title, 1, "Estimate"), 6, 1e-12);
  EXPECT_NEAR(out.cell(shifts.title, 1, "Standard Error"), 2, 1e-12);
  EXPECT_NEAR(out.cell(shifts.title, 1, "Chi-Square"), 9, 1e-12);
}

// Irregular, autoregressive and random regressor blocks all make "StructuralBreak" tables: each
// label names its component, so that no two tables of the group share a title.
TEST_F(UcmOutlierTablesTest, StructuralBreakTablesNameTheirComponent) {
  UcpOutlierOutput o = output();
  o.printDetail = true;
  o.additiveOutliers = nullptr;
  o.randomRegressors = {"law", "petrol"};
  o.breaks = {{kUcmSeriesIrregular, 0, 4, 2, level.data(), levelVar.data()},
              {kUvcBreakRandomRegressor, 0, 4, 2, level.data(), levelVar.data()},
              {kUvcBreakRandomRegressor, 1, 4, 2, level.data(), levelVar.data()},
              {kUcmSeriesAutoreg, 0, 4, 2, level.data(), levelVar.data()},
              {kUcmSeriesLevel, 0, 4, 2, level.data(), levelVar.data()}};
  ucpWriteBreakTables(out.manager, o);
  EXPECT_EQ(out.order,
            (std::vector<std::string>{"Structural Breaks: Irregular", "Structural Breaks: law",
                                      "Structural Breaks: petrol", "Structural Breaks: AutoReg",
                                      "Level Shifts"}));
  EXPECT_EQ(table("Structural Breaks: petrol").rows.size(), 4u);
}

TEST_F(UcmOutlierTablesTest, SummaryKeepsTheMostSignificantInOrder) {
  UcpOutlierOutput o = output();
  ucpWriteOutlierSummary(out.manager, o);
  const host::ReportTable& s = table("Outlier Summary");
  EXPECT_EQ(s.headers, (std::vector<std::string>{"Obs", "Break Type", "Estimate", "Standard Error",
                                                 "Chi-Square", "DF", "Pr > ChiSq"}));
  // The season (p 1.7e-4) with one row per estimate, then the additive outlier and the level
  // shift (both chi-square 9, the earlier candidate first).
  ASSERT_EQ(s.rows.size(), 5u);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(s.rows[row][0], "4");
    EXPECT_EQ(s.rows[row][1], "Season_2");  // as the parameter tables name the second season
    EXPECT_EQ(s.rows[row][5], "3");
    EXPECT_NEAR(out.cell(s.title, row, "Estimate"), row + 1, 1e-12);
  }
  EXPECT_EQ(s.rows[0][6], "0.0002");  // chi2.sf(20, 3) = 1.7e-4 in PVALUE6.
  EXPECT_EQ(s.rows[3][1], "Additive Outlier");
  EXPECT_EQ(s.rows[3][0], "3");
  EXPECT_EQ(s.rows[4][1], "Level");
  EXPECT_EQ(s.rows[4][0], "2");

  // MAXNUM=1 keeps the season alone; an ALPHA= equal to an entry's p value drops it; NOPRINT
  // writes nothing.
  out.tables.clear();
  o.maxCount = 1;
  ucpWriteOutlierSummary(out.manager, o);
  EXPECT_EQ(table("Outlier Summary").rows.size(), 3u);
  out.tables.clear();
  o.maxCount = 5;
  o.alpha = ucpChiSqPValue(9, 1);
  ucpWriteOutlierSummary(out.manager, o);
  EXPECT_EQ(table("Outlier Summary").rows.size(), 3u);
  out.tables.clear();
  o.summaryOff = true;
  ucpWriteOutlierSummary(out.manager, o);
  EXPECT_TRUE(out.tables.empty());
}

TEST_F(UcmOutlierTablesTest, BreakTypesNameTheComponent) {
  EXPECT_EQ(ucpBreakTypeText(0, 0), "Additive Outlier");
  EXPECT_EQ(ucpBreakTypeText(2, 0), "Level");
  EXPECT_EQ(ucpBreakTypeText(3, 0), "Slope");
  // The components are named as the parameter tables name them.
  EXPECT_EQ(ucpBreakTypeText(4, 1), "Season_2");
  EXPECT_EQ(ucpBreakTypeText(5, 0), "Cycle_1");
  EXPECT_EQ(ucpBreakTypeText(99, 0), "");
  // Regressors show their variables; spline seasons are numbered.
  UcpOutlierOutput o;
  o.randomRegressors = {"law", "petrol"};
  o.splineRegressors = {"month"};
  EXPECT_EQ(ucpBreakTypeText(o, kUvcBreakRandomRegressor, 1), "petrol");
  EXPECT_EQ(ucpBreakTypeText(o, kUvcBreakSplineRegressor, 0), "month");
  EXPECT_EQ(ucpBreakTypeText(o, kUvcBreakSplineRegressor, 1), "");
  EXPECT_EQ(ucpBreakTypeText(o, kUvcBreakSplineSeason, 1), "SplineSeason_2");
  EXPECT_EQ(ucpBreakTypeText(o, 2, 0), "Level");
}

}  // namespace
