// `tidemark forecast` with UCM candidates and score documents, run as a user runs it: a UCM
// candidate's holdout criterion and forecasts equal `tidemark fit` of its spec, and --score
// writes one document per series, named by the series but always inside the folder of FILE.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

class ForecastScoreRuns : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    for (const char* spec : {"simple", "airline_winters", "airline", "airline_ucm_bsm"})
      fs::copy_file(kExamples + "/specs/" + spec + ".xml", path(std::string(spec) + ".xml"));
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(ForecastScoreRuns, AUcmCandidateIsScoredAndForecastLikeItsFit) {
  // The UCM model alone in a list: the session's forecasts are those of `tidemark fit`.
  const std::string list = write("ucm.xml", R"(<ModelSelection>
      <ModelSpec file="airline_ucm_bsm"/><Holdout absolute="12"/><Criterion name="RMSE"/>
      </ModelSelection>)");
  RunResult run = runTidemark("forecast " + kExamples + "/data/airline.csv --select " + list +
                              " --out " + path("managed.csv") + " --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  run = runTidemark("fit " + path("airline_ucm_bsm.xml") + " " + kExamples +
                    "/data/airline.csv --lead 12 --out " + path("direct.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet managed = read(path("managed.csv"));
  const host::DataSet direct = read(path("direct.csv"));
  for (const char* column : {"PREDICT", "STD", "LOWER", "UPPER"}) {
    const host::DataColumn* a = managed.find(column);
    const host::DataColumn* b = direct.find(column);
    ASSERT_TRUE(a && b) << column;
    for (size_t t = 144; t < 156; ++t)
      EXPECT_NEAR(a->values[t], b->values[t], 1e-8 * std::fabs(b->values[t])) << column << t;
  }
  // Its criterion: the RMSE of the spec fitted alone to the first 132 months over the last 12.
  {
    std::ifstream all(kExamples + "/data/airline.csv");
    std::ofstream cut(path("first132.csv"));
    std::string line;
    for (int n = 0; n < 133 && std::getline(all, line); ++n) cut << line << "\n";
  }
  run = runTidemark("fit " + path("airline_ucm_bsm.xml") + " " + path("first132.csv") +
                    " --lead 12 --out " + path("alone.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet alone = read(path("alone.csv"));
  const host::DataSet airline = read(kExamples + "/data/airline.csv");
  const std::vector<double>& y = airline.find("passengers")->values;
  double sum = 0;
  for (size_t t = 0; t < 12; ++t) {
    const double e = y[132 + t] - alone.find("PREDICT")->values[132 + t];
    sum += e * e;
  }
  const host::DataSet select = read(path("tables/ModelSelect.csv"));
  ASSERT_EQ(select.rowCount, 1);
  EXPECT_NEAR(select.find("VALUE")->values[0], std::sqrt(sum / 12), 1e-8 * std::sqrt(sum / 12));

  // In a list with two smoothing models and the airline model, the UCM candidate has the same
  // criterion, and the chosen model's forecasts are its fit's.
  const std::string four = write("four.xml", R"(<ModelSelection>
      <ModelSpec file="airline_ucm_bsm"/><ModelSpec file="simple"/>
      <ModelSpec file="airline_winters"/><ModelSpec file="airline"/>
      <Holdout absolute="12"/><Criterion name="RMSE"/></ModelSelection>)");
  run = runTidemark("forecast " + kExamples + "/data/airline.csv --select " + four + " --tables " +
                    path("four") + " --score " + path("four.score"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet four_select = read(path("four/ModelSelect.csv"));
  EXPECT_NEAR(four_select.find("VALUE")->values[0], std::sqrt(sum / 12),
              1e-8 * std::sqrt(sum / 12));
  const std::string score = slurp(path("four.score"));
  EXPECT_EQ(score.rfind("<XMLIS version=\"1.0\" content=\"ZOLMScore\"", 0), 0u);
}

TEST_F(ForecastScoreRuns, OneScoreFilePerSeriesInsideTheFolder) {
  // Two series, one of them named to climb out of the folder.
  const std::string data = write("two.csv",
                                 "date,sales,../escape\n2020-01-01,10,5\n2020-02-01,12,6\n"
                                 "2020-03-01,11,7\n2020-04-01,13,6\n2020-05-01,14,8\n"
                                 "2020-06-01,13,7\n2020-07-01,15,9\n2020-08-01,16,8\n");
  const std::string list = write("simple_list.xml", R"(<ModelSelection>
      <ModelSpec file="simple"/><Holdout absolute="2"/></ModelSelection>)");
  fs::create_directory(path("scores"));
  const RunResult run = runTidemark("forecast " + data + " --select " + list +
                                    " --lead 2 --score " + path("scores/run.xml"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::exists(path("scores/run_sales.xml")));
  EXPECT_TRUE(fs::exists(path("scores/run__._escape.xml")));
  EXPECT_FALSE(fs::exists(path("escape.xml")));
  EXPECT_FALSE(fs::exists(path("run_.._escape.xml")));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(path("scores"))) {
    ++files;
    EXPECT_EQ(slurp(entry.path().string()).rfind("<XMLIS", 0), 0u) << entry.path();
  }
  EXPECT_EQ(files, 2u);
}

}  // namespace
