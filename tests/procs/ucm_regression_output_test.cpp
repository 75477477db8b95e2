// The coefficient tables and plots of random and spline regressors and the GLS statistics of
// fit, written from a small hand-made BY group: their order and running numbers, where the
// filtered and the smoothed versions start, the limits from the variances, and the confidence
// level in headers and plot values.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "output_capture.h"
#include "procs/ucm/output_regression.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

class UcmRegressionOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { capture = std::make_unique<testing_output::OutputCapture>(); }

  // A group of h = 6 observations and L = 2 lead points, diffuse up to position 1.
  UcpOutputGroup group() {
    UcpOutputGroup g;
    g.depName = "y";
    g.spanSkipCount = 3;
    g.spanLength = 6;
    g.lead = 2;
    g.diffuseEnd = 1;
    g.noDiffuseStates = false;
    return g;
  }

  // A term with `count` coefficients whose series are c + 1 + t / 10 with variance (t + 1)/100.
  UcpRegressionTermOut term(const std::string& name, bool spline, int32_t count) {
    UcpRegressionTermOut t;
    t.variable = name;
    t.spline = spline;
    t.coefficientCount = count;
    for (int32_t c = 0; c < count; ++c) {
      std::vector<double>& v = store.emplace_back();
      std::vector<double>& var = store.emplace_back();
      for (int32_t i = 0; i < 8; ++i) {
        v.push_back(c + 1 + i / 10.0);
        var.push_back((i + 1) / 100.0);
      }
      t.filtered.push_back(v.data());
      t.smoothed.push_back(v.data());
      t.filteredVariance.push_back(var.data());
      t.smoothedVariance.push_back(var.data());
    }
    return t;
  }

  std::deque<std::vector<double>> store;
  std::unique_ptr<testing_output::OutputCapture> capture;
};

TEST_F(UcmRegressionOutputTest, TablesComeInTermOrderAndSplineNumbersRunAcrossTerms) {
  UcpOutputGroup g = group();
  UcpRegressionTermOut x = term("x", false, 1);
  x.printFiltered = x.printSmoothed = true;
  UcpRegressionTermOut s1 = term("s1", true, 3), s2 = term("s2", true, 4);
  s2.printSmoothed = true;  // s1 prints nothing but still advances the running number
  g.regressionTerms = {x, s1, s2};
  ucpWriteRegressorTables(capture->manager, g);
  const std::vector<std::string> expected = {
      "Filtered Coefficient of x",           "Smoothed Coefficient of x",
      "Smoothed Spline Coefficient 1 of s2", "Smoothed Spline Coefficient 2 of s2",
      "Smoothed Spline Coefficient 3 of s2", "Smoothed Spline Coefficient 4 of s2"};
  EXPECT_EQ(capture->order, expected);
  // Filtered from the end of the diffuse part (position 2), smoothed from the first position;
  // both over the lead. Obs counts from the group's first observation.
  const host::ReportTable& filtered = capture->tables["Filtered Coefficient of x"];
  const host::ReportTable& smoothed = capture->tables["Smoothed Coefficient of x"];
  ASSERT_EQ(filtered.rows.size(), 6u);
  ASSERT_EQ(smoothed.rows.size(), 8u);
  EXPECT_EQ(capture->cell("Filtered Coefficient of x", 0, "Obs"), 3 + 2 + 1);
  EXPECT_EQ(capture->cell("Smoothed Coefficient of x", 0, "Obs"), 3 + 0 + 1);
  // Limits: value -/+ 1.959964 standard errors; at position 3, 1.3 and sqrt(0.04) = 0.2.
  EXPECT_NEAR(capture->cell("Smoothed Coefficient of x", 3, "Standard Error"), 0.2, 1e-6);
  EXPECT_NEAR(capture->cell("Smoothed Coefficient of x", 3, "95% Lower Limit"),
              1.3 - 1.959963985 * 0.2, 1e-4);
  EXPECT_NEAR(capture->cell("Smoothed Spline Coefficient 4 of s2", 7, "95% Upper Limit"),
              4.7 + 1.959963985 * std::sqrt(0.08), 1e-4);
}

// Coefficients from 2 to 50 with standard errors from 0.1 to 3: 4 decimals for the coefficient
// and 5 for the standard error (the limits' range reaches 2 - 3, below 0.001: best format).
TEST_F(UcmRegressionOutputTest, DecimalsFollowTheRangesOfTheValues) {
  UcpOutputGroup g = group();
  UcpRegressionTermOut x = term("x", false, 1);
  x.printSmoothed = true;
  std::vector<double>& values = store.emplace_back(8, 20.0);
  std::vector<double>& variances = store.emplace_back(8, 1.0);
  values[0] = 2;
  values[7] = 50;
  variances[0] = 0.01;
  variances[7] = 9;
  x.smoothed[0] = values.data();
  x.smoothedVariance[0] = variances.data();
  g.regressionTerms = {x};
  ucpWriteRegressorTables(capture->manager, g);
  const host::ReportTable& t = capture->tables["Smoothed Coefficient of x"];
  ASSERT_EQ(t.rows.size(), 8u);
  auto text = [&](const std::string& header) {
    for (size_t c = 0; c < t.headers.size(); ++c)
      if (t.headers[c] == header) return t.rows[0][c];
    return std::string("no column");
  };
  EXPECT_EQ(text("Coefficient"), "2.0000");
  EXPECT_EQ(text("Standard Error"), "0.10000");
}

TEST_F(UcmRegressionOutputTest, PlotsAreNamedByTermKindAndRunningNumber) {
  UcpOutputGroup g = group();
  UcpRegressionTermOut x = term("x", false, 1);
  x.plotFiltered = x.plotSmoothed = true;
  UcpRegressionTermOut s1 = term("s1", true, 3), s2 = term("s2", true, 4);
  s1.plotSmoothed = s2.plotSmoothed = true;
  g.regressionTerms = {x, s1, s2};
  ucpPlotRegressionEffects(capture->manager, g);
  std::vector<std::string> names;
  for (const host::PlotData& d : capture->plotDataList) names.push_back(d.name);
  const std::vector<std::string> expected = {
      "FilteredRandomRegPlot", "SmoothedRandomRegPlot", "SmoothedSplineReg0",
      "SmoothedSplineReg1",    "SmoothedSplineReg2",    "SmoothedSplineReg3",
      "SmoothedSplineReg4",    "SmoothedSplineReg5",    "SmoothedSplineReg6"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(capture->figureTitles.size(), expected.size());
  // The second term's first coefficient is numbered 1 in its label.
  EXPECT_EQ(capture->plotData["SmoothedSplineReg3"].text("COMPLABEL"),
            "Smoothed Spline Coefficient 1 of s2");
  // Without an ID variable "Time" repeats "Obs".
  const host::PlotData& random = capture->plotData["FilteredRandomRegPlot"];
  EXPECT_EQ(random.column("Time")->values, random.column("Obs")->values);
  EXPECT_EQ(random.number("IntegerTime", 0), 1);
}

TEST_F(UcmRegressionOutputTest, PlotLimitsFollowTheVarianceAndTheLevel) {
  UcpOutputGroup g = group();
  g.forecastAlpha = 0.1;
  UcpRegressionTermOut x = term("x", false, 1);
  x.plotSmoothed = true;
  std::vector<double>& variance = store.emplace_back(8, 0.04);
  variance[1] = -1e-12;      // not positive: standard error 0, limits at the value
  variance[2] = kRtMissing;  // missing: no standard error, no limits
  x.smoothedVariance[0] = variance.data();
  g.regressionTerms = {x};
  ucpPlotRegressionEffects(capture->manager, g);
  const host::PlotData& d = capture->plotData["SmoothedRandomRegPlot"];
  EXPECT_DOUBLE_EQ(d.number("Confidence", 0), 90);
  EXPECT_NEAR(d.column("Lower")->values[0], 1.0 - 1.644853627 * 0.2, 1e-8);
  EXPECT_EQ(d.column("StdErr")->values[1], 0.0);
  EXPECT_DOUBLE_EQ(d.column("Upper")->values[1], 1.1);
  EXPECT_TRUE(rtIsMissing(d.column("StdErr")->values[2]));
  EXPECT_TRUE(rtIsMissing(d.column("Lower")->values[2]));
  for (const host::PlotColumn& c : d.columns) {
    if (c.name == "Lower") {
      EXPECT_EQ(c.header, "90% Lower Limit");
    }
  }
}

TEST_F(UcmRegressionOutputTest, GlsStatisticsTableOnlyWhenItHasResiduals) {
  UcpOutputGroup g = group();
  ucpWriteGlsDiagnostics(capture->manager, g);
  EXPECT_TRUE(capture->tables.empty());
  // Four predictions of the values 1, 2, 4, 8 from position 1 on (the first has none): errors
  // 0.5, 1, -1, 2 give MSE 6.25 / 4.
  const double values[] = {9, 1, 2, 4, 8};
  const double predictions[] = {kRtMissing, 0.5, 1, 5, 6};
  g.glsStatistics = ucpPredictionFitStatistics(values, predictions, 1, 5, 1);
  g.glsStatisticsShown = true;
  ucpWriteGlsDiagnostics(capture->manager, g);
  const std::string title = "Fit Statistics Based on GLS Residuals";
  ASSERT_EQ(capture->tables.count(title), 1u);
  EXPECT_DOUBLE_EQ(g.glsStatistics.mse, 6.25 / 4);
  EXPECT_EQ(g.glsStatistics.pairs, 4);
  EXPECT_NEAR(capture->cell(title, 0, "Value"), 1.5625, 1e-3);
}

}  // namespace
