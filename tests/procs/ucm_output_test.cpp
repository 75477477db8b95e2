// The procedure's tables and plots of one BY group, from the UCM engine's run of the local
// level model on the Nile series at statsmodels' estimates. ucm_output_reference.py prints the
// statsmodels values; the HTML report with every plot is checked by check_html_report.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engines/ucm/ucm_model_fixture.h"
#include "host/output/residual_statistics.h"
#include "output_capture.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_from_engine.h"
#include "procs/ucm/output_plots.h"
#include "procs/ucm/output_tables.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

class UcmOutputTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ucmtest::ModelTest::SetUp();
    capture = std::make_unique<testing_output::OutputCapture>();
    manager = capture->manager;
  }
  void TearDown() override {
    capture.reset();
    ucmtest::ModelTest::TearDown();
  }

  // The Nile local level model forecast 10 years ahead with every output requested.
  UcpOutputGroup nileGroup() {
    nile = test_support::exampleSeries("nile.csv");
    UcmDescription* d =
        describe(R"(<UCMSpec version="1" name="m"><Irregular initialVariance="15099"/>)"
                 R"(<Level initialVariance="1469.1"/></UCMSpec>)");
    EXPECT_NE(d, nullptr);
    rows.assign(nile.size() + 10, 0.0);
    span = UcmSpan{};
    span.n = span.extendedLength = static_cast<int32_t>(nile.size());
    span.lead = 10;
    span.y = span.extendedY = nile.data();
    span.designRows = span.extendedDesignRows = rows.data();
    EXPECT_EQ(ucmEngineForecast(span, *d, pool_, 0.05, &forecast), 0);
    UcpOutputGroup g;
    ucpOutputFromForecast(forecast, nile.data(), nullptr, g);
    g.depName = "flow";
    g.depLabel = "Annual flow";
    g.fit.parameterCount = 2;
    g.fit.diffuseCount = 1;
    g.plotModel = g.plotResidual = g.plotResidualPanel = g.plotResidualLoess =
        g.plotResidualHistogram = g.plotResidualQq = g.plotResidualAcf = g.plotResidualPacf =
            g.plotResidualWhiteNoise = g.plotCusum = g.plotCusumSq = true;
    for (UcpSeriesOut& s : g.components) s.printSmoothed = s.plotSmoothed = s.plotFiltered = true;
    return g;
  }

  std::vector<double> nile, rows;
  UcmSpan span{};
  UcmForecast forecast{};
  std::unique_ptr<testing_output::OutputCapture> capture;
  void* manager = nullptr;
};

TEST_F(UcmOutputTest, ForecastsTableShowsForecastsAndLimits) {
  const UcpOutputGroup g = nileGroup();
  ucpWriteForecastsTable(manager, g);
  ASSERT_EQ(capture->tables.count("Forecasts"), 1u);
  const host::ReportTable& t = capture->tables["Forecasts"];
  ASSERT_EQ(t.rows.size(), 10u);
  EXPECT_EQ(t.headers, (std::vector<std::string>{"Obs", "Forecast", "Standard Error",
                                                 "95% Lower Limit", "95% Upper Limit"}));
  // statsmodels get_forecast(10): 798.370292608 with standard errors 143.527899524 (lead 1)
  // and 183.908014893 (lead 10). The smallest value less a standard error is below 0.001, so
  // the columns show as many digits as 11 characters hold.
  const double z = 1.959963984540054;
  EXPECT_EQ(t.rows[0][0], "101");
  EXPECT_EQ(t.rows[0][1], "798.3702926");
  EXPECT_NEAR(capture->cell("Forecasts", 0, "Standard Error"), 143.527899524, 1e-4);
  EXPECT_NEAR(capture->cell("Forecasts", 9, "Standard Error"), 183.908014893, 1e-4);
  EXPECT_NEAR(capture->cell("Forecasts", 9, "95% Lower Limit"), 798.370292608 - z * 183.908014893,
              1e-4);
  EXPECT_NEAR(capture->cell("Forecasts", 9, "95% Upper Limit"), 798.370292608 + z * 183.908014893,
              1e-4);
}

TEST_F(UcmOutputTest, FitSpanForecastsStartAfterTheDiffusePoint) {
  UcpOutputGroup g = nileGroup();
  g.printFitSpanForecasts = true;
  g.lead = 0;
  ucpWriteForecastsTable(manager, g);
  const host::ReportTable& t = capture->tables["Forecasts"];
  ASSERT_EQ(t.rows.size(), 99u);
  EXPECT_EQ(t.rows[0][0], "2");
  // The residual is actual minus prediction: statsmodels' forecasts_error[0][1] is 40.
  EXPECT_NEAR(capture->cell("Forecasts", 0, "Residual"), 40, 1e-4);
  EXPECT_NEAR(capture->cell("Forecasts", 98, "Residual"), -79.6372663005, 1e-4);
  EXPECT_EQ(capture->tables.count("Post Sample Prediction Analysis"), 0u);
}

TEST_F(UcmOutputTest, ModelPlotsCarryTheResidualsAndCusum) {
  const UcpOutputGroup g = nileGroup();
  ucpPlotModel(manager, g);
  ASSERT_EQ(capture->plotData.count("ModelPlots"), 1u);
  const host::PlotData& model = capture->plotData["ModelPlots"];
  const auto& error = model.column("Error")->values;
  ASSERT_EQ(error.size(), 99u);
  EXPECT_NEAR(error[0], 40, 1e-7);
  EXPECT_NEAR(error[1], -177.927839935, 1e-7);
  EXPECT_EQ(model.number("NLags", 0), 24);
  EXPECT_EQ(model.number("NParms", 0), 2);
  // What the residual templates draw, from the published column: statsmodels acf and
  // acorr_ljungbox(e, lags=3, model_df=1).
  const auto r = host::sampleAutocorrelations(host::usableValues(error), 3);
  EXPECT_NEAR(r[0], 0.112171410711, 1e-10);
  EXPECT_NEAR(r[1], -0.0101635160743, 1e-10);
  EXPECT_NEAR(r[2], -0.0556835810786, 1e-10);
  std::vector<double> q, p;
  host::ljungBox(r, 99, 1, q, p);
  EXPECT_NEAR(p[1], 0.255231199579, 1e-10);
  EXPECT_NEAR(p[2], 0.445438110825, 1e-10);
  // CUSUM and CUSUM of squares against numpy on the same errors.
  ASSERT_EQ(capture->plotData.count("CUSUMTABLE"), 1u);
  const auto& w = capture->plotData["CUSUMTABLE"].column("CUSUM")->values;
  const auto& s = capture->plotData["CUSUMTABLE"].column("CUSUMSQ")->values;
  ASSERT_EQ(w.size(), 99u);
  EXPECT_NEAR(w[9], 0.00308511974848, 1e-9);
  EXPECT_NEAR(w[49], -7.5471144737, 1e-9);
  EXPECT_NEAR(w[98], -8.30225834166, 1e-9);
  EXPECT_NEAR(s[9], 0.144850351066, 1e-11);
  EXPECT_NEAR(s[49], 0.689326388299, 1e-11);
  EXPECT_NEAR(s[98], 1, 1e-12);
  // Nine model graphs and the two CUSUM graphs.
  EXPECT_EQ(capture->figureTitles.size(), 11u);
  EXPECT_TRUE(capture->notes.empty()) << capture->notes.front();
}

TEST_F(UcmOutputTest, ModelPlotsNeedResidualsBeyondTheDiffusePart) {
  UcpOutputGroup g = nileGroup();
  g.estimationLength = 1;  // only the diffuse point
  ucpPlotModel(manager, g);
  EXPECT_TRUE(capture->plotData.empty());
  EXPECT_TRUE(capture->figureTitles.empty());
  ASSERT_EQ(capture->notes.size(), 1u);
  EXPECT_NE(capture->notes[0].find("diffuse"), std::string::npos);
}

TEST_F(UcmOutputTest, EveryPlotOfTheGroupMakesAnHtmlReportThatParses) {
  const UcpOutputGroup g = nileGroup();
  ucpWriteForecastsTable(manager, g);
  ucpWriteComponentSeries(manager, g);
  ucpPlotModel(manager, g);
  ucpPlotComponents(manager, g);
  ucpPlotForecasts(manager, g, 0);
  ucpPlotForecasts(manager, g, 1);
  EXPECT_EQ(capture->tables.count("Smoothed Trend Level Component"), 1u);
  EXPECT_EQ(capture->tables.count("Smoothed Irregular Component"), 1u);
  // 11 model graphs, filtered and smoothed level and irregular, and two forecast graphs.
  EXPECT_EQ(capture->figureTitles.size(), 17u);
  const auto& forecastRows = capture->plotData["ForecastPlots"].column("Lower")->values;
  ASSERT_EQ(forecastRows.size(), 109u);
  EXPECT_TRUE(rtIsMissing(forecastRows[0]));  // no limits over the data
  EXPECT_FALSE(rtIsMissing(forecastRows[99]));
  capture->expectHtmlReportParses("tidemark_ucm_output_test.html");
}

}  // namespace
