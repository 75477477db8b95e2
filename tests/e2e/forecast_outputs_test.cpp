// The files `tidemark forecast` writes about its models: --outest with the estimate columns first
// and then where each parameter belongs, the single row of a series without a model, and
// --outstat with a FORECAST row over the values --back holds out of the fit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

using ForecastOutputs = FitCommandTest;

std::string headerOf(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST_F(ForecastOutputs, OutestAndOutstatDescribeTheModelAndTheValuesHeldBack) {
  // Two series: the passengers, and one without a value (no model: its fallback row).
  std::ifstream all(kExamples + "/data/airline.csv");
  std::string line;
  std::getline(all, line);
  std::ostringstream data;
  data << line << ",empty\n";
  while (std::getline(all, line)) data << line << ",.\n";
  const std::string file = write("two.csv", data.str());
  const RunResult run =
      runTidemark("forecast " + file + " --var passengers --var empty --select " + kExamples +
                  "/specs/smoothing_models.xml --back 6 " + "--lead 6 --out " + path("out.csv") +
                  " --outest " + path("est.csv") + " --outstat " + path("stat.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;

  EXPECT_EQ(headerOf(path("est.csv")),
            "_NAME_,_MODEL_,Component,Parameter,Lag,Shift,Estimate,StdErr,TValue,PValue,"
            "Selection,ModelVar,Variable,VarType,Transform,CompModel,Factor,Label,Status,"
            "ModelKind");
  const host::DataSet est = read(path("est.csv"));
  int modelled = 0, fallback = 0;
  for (size_t r = 0; r < static_cast<size_t>(est.rowCount); ++r) {
    const std::string series = est.find("_NAME_")->texts[r];
    EXPECT_EQ(est.find("VarType")->texts[r], "DEPENDENT") << r;
    EXPECT_EQ(est.find("Variable")->texts[r], series) << r;
    if (series == "passengers") {
      ++modelled;
      EXPECT_EQ(est.find("Selection")->texts[r], "smoothing_models") << r;
      EXPECT_EQ(est.find("ModelKind")->values[r], 4) << r;  // smoothing
      EXPECT_EQ(est.find("Status")->values[r], 0) << r;
      EXPECT_FALSE(est.find("Label")->texts[r].empty()) << r;
      EXPECT_FALSE(rtIsMissing(est.find("Estimate")->values[r])) << r;
    } else {
      ++fallback;
      EXPECT_EQ(series, "empty");
      EXPECT_EQ(est.find("Status")->values[r], 3008);  // insufficient data
      EXPECT_TRUE(rtIsMissing(est.find("Estimate")->values[r]));
      EXPECT_EQ(est.find("ModelVar")->texts[r], "Y");
    }
  }
  EXPECT_GT(modelled, 0);
  EXPECT_EQ(fallback, 1);

  // The FORECAST row measures the six values held back against the forecasts --out gives for
  // them (rows 138 to 143 of the passengers).
  const host::DataSet out = read(path("out.csv"));
  double sse = 0;
  int seen = 0;
  for (size_t r = 0; r < static_cast<size_t>(out.rowCount); ++r) {
    if (out.find("_NAME_")->texts[r] != "passengers") continue;
    if (seen >= 138 && seen < 144) {
      const double e = out.find("ACTUAL")->values[r] - out.find("PREDICT")->values[r];
      sse += e * e;
    }
    ++seen;
  }
  const host::DataSet stat = read(path("stat.csv"));
  int forecastRows = 0;
  for (size_t r = 0; r < static_cast<size_t>(stat.rowCount); ++r) {
    if (stat.find("_REGION_")->texts[r] != "FORECAST") continue;
    ++forecastRows;
    EXPECT_EQ(stat.find("_NAME_")->texts[r], "passengers");
    EXPECT_EQ(stat.find("NOBS")->values[r], 6);
    EXPECT_EQ(stat.find("NPARMS")->values[r], 0);
    EXPECT_NEAR(stat.find("SSE")->values[r], sse, 1e-9 * sse);
  }
  EXPECT_EQ(forecastRows, 1);
  EXPECT_NE(run.output.find("Held back"), std::string::npos) << run.output;
}

// `tidemark fit` writes the same estimate columns; a smoothing model's rows name their variable,
// its role and the component's model.
TEST_F(ForecastOutputs, FitWritesTheSameEstimateColumns) {
  const RunResult run = runTidemark("fit " + kExamples + "/specs/airline_winters.xml " + kExamples +
                                    "/data/airline.csv --outest " + path("est.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string first =
      "_NAME_,_MODEL_,Component,Parameter,Lag,Shift,Estimate,StdErr,TValue,PValue,";
  EXPECT_EQ(headerOf(path("est.csv")).substr(0, first.size()), first);
  const host::DataSet est = read(path("est.csv"));
  ASSERT_GT(est.rowCount, 0);
  for (size_t r = 0; r < static_cast<size_t>(est.rowCount); ++r) {
    EXPECT_EQ(est.find("Variable")->texts[r], "passengers");
    EXPECT_EQ(est.find("VarType")->texts[r], "DEPENDENT");
    EXPECT_EQ(est.find("CompModel")->texts[r], "WINTERS");
    EXPECT_EQ(est.find("ModelKind")->values[r], 4);
  }
}

}  // namespace
