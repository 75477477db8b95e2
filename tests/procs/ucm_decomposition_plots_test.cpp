// The decomposition plots and decomposition standard-error plots of one BY group: which plots
// each model shape and request gives, in which order, and the standard errors they show. The
// log airline structural model's standard errors come from statsmodels' full state
// covariance (ucm_decomposition_reference.py): the sum of level and season has a smaller
// standard error than the level alone, which no sum of variances can give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/ucm/ucm_model_fixture.h"
#include "output_capture.h"
#include "procs/ucm/output_decomposition.h"
#include "procs/ucm/output_from_engine.h"
#include "procs/ucm/output_tables.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

class UcmDecompositionPlotsTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ucmtest::ModelTest::SetUp();
    capture = std::make_unique<testing_output::OutputCapture>();
  }
  void TearDown() override {
    capture.reset();
    ucmtest::ModelTest::TearDown();
  }

  // The log airline model with level, slope, trigonometric season and irregular at given
  // values, forecast 12 months ahead.
  UcpOutputGroup airlineGroup() {
    air = test_support::exampleSeries("airline.csv", true);
    UcmDescription* d = describe(R"(<UCMSpec version="1" name="m">)"
                                 R"(<Irregular initialVariance="1.3e-4"/>)"
                                 R"(<Level initialVariance="7e-4"/><Slope initialVariance="1e-6"/>)"
                                 R"(<Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"
                                 R"(</UCMSpec>)");
    EXPECT_NE(d, nullptr);
    forecast = forecastOver(*d, air, 12);
    UcpOutputGroup g;
    ucpOutputFromForecast(forecast, air.data(), nullptr, g);
    g.depName = "passengers";
    g.depLabel = "log passengers";
    return g;
  }

  std::vector<std::string> dataNames() const {
    std::vector<std::string> names;
    for (const host::PlotData& d : capture->plotDataList) names.push_back(d.name);
    return names;
  }

  std::vector<double> air;
  UcmForecast forecast{};
  std::unique_ptr<testing_output::OutputCapture> capture;
};

TEST_F(UcmDecompositionPlotsTest, StandardErrorsComeFromTheFullStateCovariance) {
  UcpOutputGroup g = airlineGroup();
  g.plotTrend = g.plotDecomposition = g.plotFilteredDecomposition = true;
  g.plotDecompositionVar = g.plotFilteredDecompositionVar = true;
  ucpPlotDecompositionVariance(capture->manager, g);
  // The smoothed trend once, the decomposition plots, then the filtered and the smoothed
  // standard errors; no regression, cycle or autoregression, so no such plots.
  EXPECT_EQ(dataNames(),
            (std::vector<std::string>{"SmoothedTrend", "SmoothedAllExceptIrreg", "FilteredTrend",
                                      "FilteredAllExceptIrreg", "FilteredTrendVar",
                                      "FilteredAllExceptIrregVar", "SmoothedTrendVar",
                                      "SmoothedAllExceptIrregVar"}));
  EXPECT_EQ(capture->figureTitles.size(), 8u);
  const auto& smoothedTrend =
      capture->plotData["SmoothedTrendVar"].column("ComponentStdError")->values;
  const auto& smoothedAll =
      capture->plotData["SmoothedAllExceptIrregVar"].column("ComponentStdError")->values;
  ASSERT_EQ(smoothedAll.size(), 156u);
  const struct {
    int32_t t;
    double trend, all;
  } smoothed[] = {{0, 0.0371946388379, 0.0113123752543},
                  {60, 0.0227445294889, 0.0112036665209},
                  {143, 0.0371946388379, 0.0113123752543},
                  {150, 0.092119711315, 0.119799068995}};
  for (const auto& r : smoothed) {
    EXPECT_NEAR(smoothedTrend[r.t], r.trend, 1e-9) << r.t;
    EXPECT_NEAR(smoothedAll[r.t], r.all, 1e-9) << r.t;
  }
  // Filtered rows begin after the diffuse part; "Obs" and "Time" number the positions.
  const host::PlotData& filtered = capture->plotData["FilteredAllExceptIrregVar"];
  const int32_t first = g.diffuseEnd + 1;
  ASSERT_EQ(filtered.column("Obs")->values.size(), static_cast<size_t>(156 - first));
  EXPECT_EQ(filtered.column("Obs")->values[0], first + 1.0);
  EXPECT_EQ(filtered.column("Time")->values[0], first + 1.0);
  EXPECT_EQ(filtered.number("IntegerTime", -1), 1.0);
  EXPECT_EQ(filtered.number("Lead", -1), 12.0);
  const auto& filteredAll = filtered.column("ComponentStdError")->values;
  EXPECT_NEAR(filteredAll[60 - first], 0.0905766399598, 1e-9);
  EXPECT_NEAR(filteredAll[150 - first], 0.119799068995, 1e-9);

  // The report with the new graphs parses.
  capture->expectHtmlReportParses("tidemark_ucm_decomposition_test.html");
}

// Which plots each model shape gives: a table of shapes and the data objects they make.
TEST_F(UcmDecompositionPlotsTest, ModelShapeDecidesWhichPlotsAreDrawn) {
  const UcpOutputGroup base = airlineGroup();
  struct Case {
    const char* what;
    bool level, regression, cycle, seasons, splineSeasons;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"no level: no trend plots, the others stay",
       false,
       true,
       false,
       true,
       false,
       {"SmoothedTrendReg", "SmoothedAllExceptIrreg", "SmoothedTrendRegVar",
        "SmoothedAllExceptIrregVar"}},
      {"spline seasons alone: the sum is plotted, its standard error is not",
       true,
       false,
       false,
       false,
       true,
       {"SmoothedTrend", "SmoothedAllExceptIrreg", "SmoothedTrendVar"}},
      {"autoregression without a cycle still gives the cycle sum",
       true,
       false,
       true,
       false,
       false,
       {"SmoothedTrend", "SmoothedTrendRegCyc", "SmoothedTrendVar", "SmoothedTrendRegCycVar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.reset();  // one output system at a time
    capture = std::make_unique<testing_output::OutputCapture>();
    UcpOutputGroup g = base;
    g.hasLevel = c.level;
    g.hasRegression = c.regression;
    g.hasCycleOrAutoreg = c.cycle;
    g.hasSeasons = c.seasons;
    g.hasSplineSeasons = c.splineSeasons;
    // Every derived series present, so that only the shape decides.
    g.derived.clear();
    for (int32_t code = kUcpTrend; code <= kUcpAllExceptIrreg; ++code) {
      UcpSeriesOut s = *ucpDerivedSeries(base, code == kUcpAllExceptIrreg ? code : kUcpTrend);
      s.code = code;
      g.derived.push_back(s);
    }
    g.plotDecomposition = g.plotDecompositionVar = true;
    ucpPlotDecompositionVariance(capture->manager, g);
    EXPECT_EQ(dataNames(), c.names);
  }
}

// The standard errors of a range of variances.
TEST(UcmDecompositionStdErrorsTest, ConstantRangesMissingAndNonPositiveVariances) {
  const double m = kRtMissing;
  struct Case {
    const char* what;
    std::vector<double> variances;
    std::vector<double> errors;  // -1: missing
  };
  const Case cases[] = {
      {"own roots", {4.0, 9.0, m, 0.0, -1.0}, {2.0, 3.0, -1, -1, -1}},
      // Spread below sqrt(2^-53): every row the root of the largest.
      {"constant",
       {4.0, 4.0 + 5e-9, 4.0 - 5e-9},
       {std::sqrt(4.0 + 5e-9), std::sqrt(4.0 + 5e-9), std::sqrt(4.0 + 5e-9)}},
      // A negative variance counts by its absolute value in the range, and stays missing.
      {"constant with a negative row", {0.25, -0.25, 0.25}, {0.5, -1, 0.5}},
      {"all missing", {m, m}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> out(c.variances.size());
    ucpDecompositionStdErrors(c.variances.data(), static_cast<int32_t>(c.variances.size()),
                              out.data());
    for (size_t i = 0; i < out.size(); ++i) {
      if (c.errors[i] < 0)
        EXPECT_TRUE(rtIsMissing(out[i])) << i;
      else
        EXPECT_DOUBLE_EQ(out[i], c.errors[i]) << i;
    }
  }
}

}  // namespace
