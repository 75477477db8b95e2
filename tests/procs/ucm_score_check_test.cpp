// The score check table: the scoring path's forecasts of the lead from the filter's final
// state, beside their differences from the forecasts of the procedure's own filter. For the
// Nile local level at (15099, 1469.1) both are statsmodels' forecast 798.370292608 at every
// lead (tests/engines/ucm/ucm_forecast_reference.py), so the differences are zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/ucm_model_fixture.h"
#include "output_capture.h"
#include "procs/ucm/output_score_check.h"
#include "runtime/missing.h"

namespace {

using namespace ucm;

class UcmScoreCheckTest : public ucmtest::ModelTest {
 protected:
  // The Nile series record with `lead` forecasts, and the engine's own forecasts of it.
  void prepare(int32_t lead) {
    nile = test_support::exampleSeries("nile.csv");
    model = describe(R"(<UCMSpec version="1" name="m"><Irregular initialVariance="15099"/>)"
                     R"(<Level initialVariance="1469.1"/></UCMSpec>)");
    ASSERT_NE(model, nullptr);
    series = UvcSeriesData{};
    series.usedCount = series.estimationCount = series.forecastCount = 100;
    series.usedSeries = series.estimationSeries = series.forecastSeries = nile.data();
    series.lead = lead;
    forecast = forecastOver(*model, nile, lead);
  }

  std::vector<double> nile;
  UcmDescription* model = nullptr;
  UvcSeriesData series{};
  UcmForecast forecast{};
};

TEST_F(UcmScoreCheckTest, BothPathsGiveTheSameForecasts) {
  prepare(10);
  std::vector<double> table;
  ASSERT_EQ(ucpScoreCheckRows(pool_, model->ucm, series, forecast.predicted, table), 0);
  ASSERT_EQ(table.size(), 20u);
  for (int32_t j = 0; j < 10; ++j) {
    EXPECT_NEAR(table[2 * j], 798.370292608, 1e-6) << j;
    EXPECT_EQ(table[2 * j + 1], 0.0) << j;
  }
  // A missing forecast of the procedure leaves the difference missing.
  forecast.predicted[103] = kRtMissing;
  ASSERT_EQ(ucpScoreCheckRows(pool_, model->ucm, series, forecast.predicted, table), 0);
  EXPECT_TRUE(rtIsMissing(table[7]));
  EXPECT_NEAR(table[6], 798.370292608, 1e-6);
}

TEST_F(UcmScoreCheckTest, TheTableIsPublishedAsAMatrixEvenWithoutALead) {
  for (int32_t lead : {3, 0}) {
    SCOPED_TRACE(lead);
    prepare(lead);
    testing_output::OutputCapture capture;
    UvcGroupResults results{};
    results.fittedModel = &model->ucm;
    results.forecasted = 1;
    results.forecast.predicted = forecast.predicted;
    ASSERT_EQ(ucpWriteScoreTable(pool_, capture.manager, results, series), 0);
    ASSERT_EQ(capture.tables.count("Score Table"), 1u);
    const host::ReportTable& t = capture.tables["Score Table"];
    EXPECT_EQ(t.headers.size(), 2u);
    ASSERT_EQ(t.rows.size(), static_cast<size_t>(lead));
    if (lead > 0) {
      EXPECT_NEAR(capture.cell(t.title, 2, "Column 1"), 798.370292608, 1e-4);
      EXPECT_EQ(capture.cell(t.title, 2, "Column 2"), 0.0);
    }
  }
}

}  // namespace
