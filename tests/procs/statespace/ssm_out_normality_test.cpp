// The residual diagnostics of the Nile local level model at fixed variances (irregular 15099,
// level 1469.1): the series the tables hold, the normality tests the graphs show (host's
// moment tests) against scipy on statsmodels' residuals and prediction errors, the plots and
// the report. Script (statsmodels 0.13, scipy):
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   from scipy import stats
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float)
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True).smooth([15099, 1469.1])
//   f, s, H = r.filter_results, r.smoother_results, 15099.0
//   v = f.forecasts_error[0, 1:]                       # the first prediction is diffuse
//   u = s.smoothed_measurement_disturbance[0]
//   q = (H - s.smoothed_measurement_disturbance_cov[0, 0]) / H**2
//   for x in [v, u / (H * q)]:                          # residuals, prediction errors
//       print(stats.jarque_bera(x), stats.skew(x), stats.kurtosis(x, fisher=False))
//   print(u[0] / (H * q[0]) * np.sqrt(q[0]))           # the first standardized prediction error
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/output/residual_statistics.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/residual_diagnostics.h"
#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/step/step_main.h"
#include "ssm_engine_fixture.h"
#include "ssm_out_fixture.h"
#include "tests/procs/output_capture.h"

namespace ssm_engine_test {
namespace {

// The main path's diagnostics of the BY group, from its own inputs.
void predErrorNormality(ssm::SspContext& c) {
  ssm::sspTabPredErrorNormality(c, ssm::sspNormalityInput(c), ssm::sspShockSummaryInput(c));
}

struct NileDiagnostics {
  TrendModel model{kNile};
  testing_output::OutputCapture out;
  ssm::SspOutputManager output{};

  NileDiagnostics() {
    model.levelVariance = 1469.1;
    model.irregularVariance = 15099.0;
    EXPECT_EQ(model.build(), 0);
    ssm::SspContext& c = model.context();
    c.decls.modelDecls[0].response = model.g.fake.symbol("flow");
    EXPECT_EQ(ssm::sspSmoothingPass(c), 0);
    output.manager = out.manager;
    output.context = &c;
    c.output.outputRecord = &output;
    c.options.plotResidNormal = c.options.plotResidStd = c.options.plotOutlierNormal =
        c.options.plotOutlierStd = 1;
  }
  const host::PlotData* data(const std::string& name) {
    for (const host::PlotData& d : out.plotDataList)
      if (d.name == name) return &d;
    ADD_FAILURE() << "no plot data " << name;
    return nullptr;
  }
  std::vector<std::string> figures() { return out.figureTitles; }
};

void expectTests(const std::vector<double>& column, size_t n, double jb, double p, double skew,
                 double kurtosis) {
  const std::vector<double> x = host::usableValues(column);
  ASSERT_EQ(x.size(), n);
  const host::NormalityTests t = host::normalityTests(x);
  EXPECT_NEAR(t.jarqueBera, jb, 1e-9 * std::max(1.0, jb));
  EXPECT_NEAR(t.probability, p, 1e-9);
  EXPECT_NEAR(t.skewness, skew, 1e-9);
  EXPECT_NEAR(t.kurtosis, kurtosis, 1e-9);
}

TEST(SspResidualDiagnostics, NileSeriesAndNormalityTestsAgainstScipy) {
  NileDiagnostics d;
  predErrorNormality(d.model.context());
  const host::PlotData* residuals = d.data("ResidualTable");
  const host::PlotData* stdResiduals = d.data("StandardizedResidualTable");
  const host::PlotData* errors = d.data("PredictionErrorNormalityTable");
  const host::PlotData* stdErrors = d.data("StandardizedPredictionErrorTable");
  ASSERT_TRUE(residuals && stdResiduals && errors && stdErrors);
  // Every row in the normality objects, the diffuse first residual missing; the standardized
  // residuals leave it out, the standardized prediction errors keep every row.
  const auto& r = residuals->column("RESIDUAL")->values;
  ASSERT_EQ(r.size(), 100u);
  EXPECT_TRUE(rtIsMissing(r[0]));
  EXPECT_NEAR(r[1], 40.0, 1e-8);
  EXPECT_EQ(stdResiduals->column("StdResidual")->values.size(), 99u);
  EXPECT_EQ(stdResiduals->column("Time")->values.front(), 2.0);
  EXPECT_NEAR(stdResiduals->column("StdResidual")->values.front(), 40.0 / std::sqrt(31667.1), 1e-6);
  ASSERT_EQ(stdErrors->column("AOSeries")->values.size(), 100u);
  EXPECT_NEAR(stdErrors->column("AOSeries")->values.front(), 0.07919919565774919, 1e-8);
  EXPECT_EQ(residuals->text("Series"), "RESIDUAL");
  EXPECT_EQ(stdErrors->text("series"), "AOSeries");
  EXPECT_EQ(stdErrors->number("IntegerTime", -1), 1);

  expectTests(r, 99, 0.04192552333432312, 0.9792554297301306, -0.03376330828720764,
              3.074859329990156);
  expectTests(errors->column("RESIDUAL")->values, 100, 0.400661119339213, 0.8184601584370493,
              -0.06929545267839492, 3.277400846418674);

  // One panel per normality object, one time plot per standardized series.
  EXPECT_EQ(d.figures().size(), 4u);
  d.out.expectHtmlReportParses("ssm_residual_diagnostics.html");
}

TEST(SspResidualDiagnostics, SeparatePlotsAndRequests) {
  struct Case {
    const char* what;
    void (*set)(ssm::SspContext&);
    size_t figures;
    std::vector<std::string> objects;
  };
  const Case cases[] = {
      {"histograms and quantile plots apart",
       [](ssm::SspContext& c) { c.options.plotUnpack = 1; },
       6,
       {"ResidualTable", "StandardizedResidualTable", "PredictionErrorNormalityTable",
        "StandardizedPredictionErrorTable"}},
      {"the standardized residuals alone",
       [](ssm::SspContext& c) {
         c.options.plotResidNormal = c.options.plotOutlierNormal = c.options.plotOutlierStd = 0;
       },
       1,
       {"StandardizedResidualTable"}},
      {"no plots", [](ssm::SspContext& c) { c.options.plotNone = 1; }, 0, {}},
  };
  for (const Case& k : cases) {
    NileDiagnostics d;
    k.set(d.model.context());
    predErrorNormality(d.model.context());
    EXPECT_EQ(d.figures().size(), k.figures) << k.what;
    std::vector<std::string> objects;
    for (const host::PlotData& p : d.out.plotDataList) objects.push_back(p.name);
    EXPECT_EQ(objects, k.objects) << k.what;
  }
}

// A filter still diffuse at the last time point: one message, no residual output; the
// prediction errors follow.
TEST(SspResidualDiagnostics, StillDiffuseAtTheEnd) {
  NileDiagnostics d;
  ssm::SspContext& c = d.model.context();
  c.smoothing.diffuseEndTime = c.smoothing.obsRowCount - 1;
  c.smoothing.predicted[c.smoothing.obsRowCount - 1] = kRtMissing;
  const size_t logged = d.model.g.host.log.size();
  predErrorNormality(c);
  std::vector<std::string> objects;
  for (const host::PlotData& p : d.out.plotDataList) objects.push_back(p.name);
  EXPECT_EQ(objects, (std::vector<std::string>{"PredictionErrorNormalityTable",
                                               "StandardizedPredictionErrorTable"}));
  ASSERT_EQ(d.model.g.host.log.size(), logged + 1);
  EXPECT_NE(d.model.g.host.log.back().text.find(ssm::sspMessageText(2011)), std::string::npos);
}

}  // namespace
}  // namespace ssm_engine_test

namespace ssm_test {
namespace {

// The main path's diagnostics of the BY group, from its own inputs.
void predErrorNormality(ssm::SspContext& c) {
  ssm::sspTabPredErrorNormality(c, ssm::sspNormalityInput(c), ssm::sspShockSummaryInput(c));
}

// Two responses over three time points, the first with every residual missing: its residual
// table is still written (three missing rows), then one message; neither response gets a
// standardized residual table; the prediction errors of both follow. With an ID variable the
// standardized series carry its values as "Time" and IntegerTime 0.
TEST(SspResidualDiagnostics, AllMissingResidualsStopTheResidualOutputsOfTheGroup) {
  OutFixture f;
  ssm::SspContext& c = f.context;
  TestHost host;
  c.host = &host.table;
  ssm::SspModelDecl models[2]{};
  models[0].response = f.symbol("y1");
  models[1].response = f.symbol("y2");
  c.decls.modelDecls = models;
  c.decls.modelCount = 2;
  c.smoothing.obsRowCount = 3;
  std::vector<double> residual = {kMissing, 1.0, kMissing, -2.0, kMissing, 0.5};  // y1 missing
  std::vector<double> variance = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
  std::vector<double> predicted = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  std::vector<double> ao = {0.5, 1.5, 0.75, -1.0, 2.0, 0.25};  // time-major: t * 2 + i
  std::vector<double> id = {1000.0, 2000.0, 3000.0};
  c.smoothing.residual = residual.data();
  c.smoothing.predictedVar = variance.data();
  c.smoothing.predicted = predicted.data();
  c.smoothing.aoEstimate = ao.data();
  c.smoothing.aoVariance = variance.data();
  c.data.idValues = id.data();
  c.options.plotResidNormal = c.options.plotResidStd = c.options.plotOutlierNormal =
      c.options.plotOutlierStd = 1;
  predErrorNormality(c);
  std::vector<std::string> objects;
  for (const host::PlotData& p : f.out.plotDataList) objects.push_back(p.name);
  EXPECT_EQ(objects, (std::vector<std::string>{"ResidualTable", "PredictionErrorNormalityTable",
                                               "StandardizedPredictionErrorTable",
                                               "PredictionErrorNormalityTable",
                                               "StandardizedPredictionErrorTable"}));
  const host::PlotData& first = f.out.plotDataList[0];
  ASSERT_EQ(first.column("RESIDUAL")->values.size(), 3u);
  for (double v : first.column("RESIDUAL")->values) EXPECT_TRUE(rtIsMissing(v));
  const host::PlotData& second = f.out.plotDataList[4];
  EXPECT_EQ(second.column("Time")->values, id);
  EXPECT_EQ(second.number("IntegerTime", -1), 0);
  EXPECT_EQ(second.column("AOSeries")->values[1], -1.0 / 2.0);
  // The plots of each response name it; no residual plot for the first.
  const std::vector<std::string> want = {text(2016, {"y1"}), text(2008, {"y1"}), text(2016, {"y2"}),
                                         text(2008, {"y2"})};
  EXPECT_EQ(f.out.figureTitles, want);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_NE(host.log[0].text.find(text(2011)), std::string::npos);
}

// The "Time" column of the standardized series is headed by the ID variable's label, as in the
// other per-row tables, and by its name when it has no label.
TEST(SspResidualDiagnostics, TheTimeColumnCarriesTheIdLabel) {
  for (const std::string label : {"Calendar year", ""}) {
    OutFixture f;
    ssm::SspContext& c = f.context;
    TestHost host;
    host.variables = {{"year", "", label, 0}};
    c.host = &host.table;
    c.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&host.table);
    c.decls.idVar = c.decls.idCount = 1;
    c.decls.idSymbol = f.symbol("year");
    ssm::SspModelDecl model{};
    model.response = f.symbol("y");
    c.decls.modelDecls = &model;
    c.decls.modelCount = 1;
    c.smoothing.obsRowCount = 2;
    std::vector<double> residual = {1.0, -1.0}, variance = {4.0, 4.0}, id = {1990.0, 1991.0};
    c.smoothing.residual = c.smoothing.predicted = residual.data();
    c.smoothing.predictedVar = variance.data();
    c.data.idValues = id.data();
    c.options.plotResidStd = 1;
    predErrorNormality(c);
    ASSERT_EQ(f.out.plotDataList.size(), 1u) << label;
    const host::PlotColumn* time = f.out.plotDataList[0].column("Time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->header, label.empty() ? "year" : label);
    EXPECT_EQ(time->values, id);
  }
}

// Still diffuse at the end: no value of the last time point has a prediction. With rows of
// several per time point the last time point's values are those its offsets give, not the last
// row's; without offsets a time point holds one value per response.
TEST(SspResidualDiagnostics, StillDiffuseReadsTheValuesOfTheLastTimePoint) {
  const double m = kRtMissing;
  const int64_t offsets[] = {0, 2, 4, 6, 8};  // four time points of two values
  struct Case {
    const char* what;
    std::vector<double> predicted;
    const int64_t* offsets;
    int32_t times, responses;
    bool expected;
  };
  const Case cases[] = {
      {"panel, both missing", {m, m, m, m, m, m, m, m}, offsets, 4, 1, true},
      {"panel, the first of the two predicted", {m, m, m, m, m, m, 5.0, m}, offsets, 4, 1, false},
      {"panel, only earlier time points predicted", {1, 2, 3, 4, 5, 6, m, m}, offsets, 4, 1, true},
      {"one value per response", {1, 2, 3, 4, m, m}, nullptr, 3, 2, true},
      {"one value per response, predicted", {1, 2, 3, 4, m, 6}, nullptr, 3, 2, false},
      {"no time points", {m}, nullptr, 0, 1, false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ssm::sspStillDiffuseAtEnd(k.times, k.offsets, k.responses, k.predicted.data()),
              k.expected)
        << k.what;
}

}  // namespace
}  // namespace ssm_test
