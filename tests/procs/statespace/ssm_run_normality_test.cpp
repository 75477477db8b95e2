// The residual diagnostics of the stored-model path on its per-time results: the Nile local
// level model's prediction errors and auxiliary residuals from an independent numpy filter and
// smoother (ssm_nile_auxiliary.h). The normality tests of the series are checked against scipy
// (the values of ssm_out_normality_test.cpp, from statsmodels' filter and smoother:
// stats.jarque_bera, stats.skew, stats.kurtosis(fisher=False)); the numpy series start from a
// prior variance of 1e12 instead of the exact diffuse start, so they agree to about 1e-7. The
// shock plot's reference levels against scipy.stats.chi2.ppf([.8, .9, .95, .99, .999], 1) =
// 1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/output/residual_statistics.h"
#include "procs/statespace/output/chi_square_levels.h"
#include "procs/statespace/output/shock_plot.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_normality.h"
#include "procs/statespace/stored/run_shock_tables.h"
#include "runtime/missing.h"
#include "ssm_nile_auxiliary.h"
#include "ssm_run_out_fixture.h"

namespace ssm_test {
namespace {

struct NileRun : RunOutFixture {
  NileRun() : RunOutFixture(100, 1) {
    responses[0].name = exeSymbol("flow");
    ao.assign(kNileAoEstimate, kNileAoEstimate + 100);
    aoVariance.assign(kNileAoVariance, kNileAoVariance + 100);
    shock.assign(kNileShock, kNileShock + 100);
    residual.assign(kNileResidual, kNileResidual + 100);
    predVariance.assign(kNilePredVariance, kNilePredVariance + 100);
    predicted.assign(100, 1000.0);
    predicted[0] = ssm::sspOutMissing();
    bind();
    context.options.plotResidNormal = context.options.plotResidStd =
        context.options.plotOutlierNormal = context.options.plotOutlierStd =
            context.options.plotMaxShock = 1;
  }
  const host::PlotData* data(const std::string& name) {
    for (const host::PlotData& d : out.plotDataList)
      if (d.name == name) return &d;
    ADD_FAILURE() << "no plot data " << name;
    return nullptr;
  }
  std::vector<std::string> objects() {
    std::vector<std::string> names;
    for (const host::PlotData& d : out.plotDataList) names.push_back(d.name);
    return names;
  }
};

void expectTests(const std::vector<double>& column, size_t n, double jb, double skew,
                 double kurtosis) {
  const std::vector<double> x = host::usableValues(column);
  ASSERT_EQ(x.size(), n);
  const host::NormalityTests t = host::normalityTests(x);
  EXPECT_NEAR(t.jarqueBera, jb, 1e-6);
  EXPECT_NEAR(t.skewness, skew, 1e-6);
  EXPECT_NEAR(t.kurtosis, kurtosis, 1e-6);
}

std::vector<std::string> columnNames(const host::PlotData* d) {
  std::vector<std::string> names;
  for (const host::PlotColumn& c : d->columns) names.push_back(c.name);
  return names;
}

TEST(SspRunResidualDiagnostics, NileObjectsColumnsAndNormalityTests) {
  NileRun f;
  ssm::sspTabPredErrorNormality(f.context, ssm::sspRunNormalityInput(f.context, f.run),
                                ssm::sspRunShockSummaryInput(f.context, f.run));
  EXPECT_EQ(f.objects(),
            (std::vector<std::string>{"ResidualTable", "StandardizedResidualTable",
                                      "PredictionErrorNormalityTable",
                                      "StandardizedPredictionErrorTable", "MaximalShockTable"}));
  const host::PlotData* residuals = f.data("ResidualTable");
  const host::PlotData* stdResiduals = f.data("StandardizedResidualTable");
  const host::PlotData* errors = f.data("PredictionErrorNormalityTable");
  const host::PlotData* stdErrors = f.data("StandardizedPredictionErrorTable");
  const host::PlotData* shock = f.data("MaximalShockTable");
  ASSERT_TRUE(residuals && stdResiduals && errors && stdErrors && shock);
  EXPECT_EQ(columnNames(residuals), (std::vector<std::string>{"RESIDUAL"}));
  EXPECT_EQ(columnNames(stdResiduals), (std::vector<std::string>{"StdResidual", "Time"}));
  EXPECT_EQ(columnNames(errors), (std::vector<std::string>{"RESIDUAL"}));
  EXPECT_EQ(columnNames(stdErrors), (std::vector<std::string>{"AOSeries", "Time"}));
  EXPECT_EQ(columnNames(shock), (std::vector<std::string>{"max_outl", "Time"}));

  // All rows in the normality objects (the diffuse first residual missing); the standardized
  // residuals leave it out, the standardized prediction errors keep every row.
  const auto& r = residuals->column("RESIDUAL")->values;
  ASSERT_EQ(r.size(), 100u);
  EXPECT_TRUE(rtIsMissing(r[0]));
  EXPECT_NEAR(r[1], 40.0, 1e-4);
  EXPECT_EQ(stdResiduals->column("StdResidual")->values.size(), 99u);
  EXPECT_EQ(stdResiduals->column("Time")->values.front(), 2.0);
  EXPECT_NEAR(stdResiduals->column("StdResidual")->values.front(), 40.0 / std::sqrt(31667.1),
              1e-6);
  EXPECT_EQ(stdResiduals->number("IntegerTime", -1), 1);
  ASSERT_EQ(stdErrors->column("AOSeries")->values.size(), 100u);
  EXPECT_NEAR(stdErrors->column("AOSeries")->values.front(), 0.07919919565774919, 1e-6);
  EXPECT_EQ(errors->text("Series"), "RESIDUAL");
  EXPECT_EQ(stdErrors->text("series"), "AOSeries");
  expectTests(r, 99, 0.04192552333432312, -0.03376330828720764, 3.074859329990156);
  expectTests(errors->column("RESIDUAL")->values, 100, 0.400661119339213, -0.06929545267839492,
              3.277400846418674);

  // The shock object: time points 1 .. 99, each showing the statistic of the time point before;
  // the last time point's (missing) statistic never appears.
  const auto& s = shock->column("max_outl")->values;
  ASSERT_EQ(s.size(), 99u);
  EXPECT_EQ(s[27], kNileShock[27]);
  EXPECT_EQ(shock->column("Time")->values[27], 29.0);
  EXPECT_EQ(shock->number("df", -1), 1);
  // The reference: the largest statistic (10.4569, the 1899 break) passes the 99 percent
  // quantile but not the 99.9 percent one.
  const double probabilities[5] = {0.8, 0.9, 0.95, 0.99, 0.999};
  const double scipy[5] = {1.6423744, 2.7055435, 3.8414588, 6.6348966, 10.8275662};
  double q[5];
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(ssm::sspChiSquareQuantile(probabilities[i], 1, &q[i]), 0);
    EXPECT_NEAR(q[i], scipy[i], 1e-6);
  }
  const double largest = *std::max_element(s.begin(), s.end());
  EXPECT_NEAR(largest, 10.456904535601906, 1e-9);
  EXPECT_EQ(ssm::sspShockReference(largest, q).level, 99);
  // Four normality panels and time plots, and the shock plot.
  EXPECT_EQ(f.out.figureTitles.size(), 5u);
}

TEST(SspRunResidualDiagnostics, RequestsIdsAndStillDiffuse) {
  // Time IDs: the Time columns show the ID values and IntegerTime is 0.
  NileRun ids;
  std::vector<double> years;
  for (int32_t t = 0; t < 100; ++t) years.push_back(1871 + t);
  ids.withIds(years, "year", "F", 4);
  ssm::sspTabPredErrorNormality(ids.context, ssm::sspRunNormalityInput(ids.context, ids.run),
                                ssm::sspRunShockSummaryInput(ids.context, ids.run));
  EXPECT_EQ(ids.data("StandardizedResidualTable")->column("Time")->values.front(), 1872.0);
  EXPECT_EQ(ids.data("StandardizedResidualTable")->number("IntegerTime", -1), 0);
  EXPECT_EQ(ids.data("MaximalShockTable")->column("Time")->values[27], 1899.0);

  // Still diffuse at the last time point: message 2011 once, no residual objects for any
  // response; the prediction-error objects and the shock plot follow.
  NileRun diffuse;
  diffuse.predicted.back() = ssm::sspOutMissing();
  diffuse.bind();
  ssm::sspTabPredErrorNormality(diffuse.context,
                                ssm::sspRunNormalityInput(diffuse.context, diffuse.run),
                                ssm::sspRunShockSummaryInput(diffuse.context, diffuse.run));
  EXPECT_EQ(diffuse.objects(),
            (std::vector<std::string>{"PredictionErrorNormalityTable",
                                      "StandardizedPredictionErrorTable", "MaximalShockTable"}));
  EXPECT_EQ(ssm::sspWriteResidualNormality(
                diffuse.context, ssm::sspRunNormalityInput(diffuse.context, diffuse.run), 0),
            1);

  // Unpacked plots, single requests, plots off.
  struct Case {
    const char* what;
    void (*set)(ssm::SspContext&);
    size_t figures;
  };
  const Case cases[] = {
      {"histograms and quantile plots apart", [](ssm::SspContext& c) { c.options.plotUnpack = 1; },
       7},
      {"the shock plot alone",
       [](ssm::SspContext& c) {
         c.options.plotResidNormal = c.options.plotResidStd = c.options.plotOutlierNormal =
             c.options.plotOutlierStd = 0;
       },
       1},
      {"no shock plot", [](ssm::SspContext& c) { c.options.plotMaxShock = 0; }, 4},
      {"plots off", [](ssm::SspContext& c) { c.options.plotNone = 1; }, 0},
  };
  for (const Case& k : cases) {
    NileRun f;
    k.set(f.context);
    ssm::sspTabPredErrorNormality(f.context, ssm::sspRunNormalityInput(f.context, f.run),
                                  ssm::sspRunShockSummaryInput(f.context, f.run));
    EXPECT_EQ(f.out.figureTitles.size(), k.figures) << k.what;
  }
}

}  // namespace
}  // namespace ssm_test
