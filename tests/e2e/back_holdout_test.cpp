// --back and --holdout as a user gives them: forecasts that start BACK periods before the end
// match the forecasts of the series cut BACK values short (fit and forecast --select alike),
// with the held-back values beside them; and --holdout overrides the selection list's own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

class BackHoldoutTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    for (const char* spec :
         {"simple", "linear", "airline_winters", "airline", "airline_ucm_bsm", "smoothing_models"})
      fs::copy_file(kExamples + "/specs/" + spec + ".xml", path(std::string(spec) + ".xml"));
  }
  // The first `rows` observations of the airline passengers, as a data set of their own.
  std::string airlineHead(int rows) {
    std::ifstream in(kExamples + "/data/airline.csv");
    std::ostringstream out;
    std::string line;
    for (int r = 0; r <= rows && std::getline(in, line); ++r) out << line << "\n";
    return write("airline_head.csv", out.str());
  }
};

// The route to the held-back forecasts that does not use --back: the series cut 12 values short,
// forecast 12 + 3 periods ahead. Both runs must give the same predictions, dates and limits; the
// --back run adds the 12 values held back and their errors.
void expectSameForecasts(const host::DataSet& back, const host::DataSet& cut,
                         const host::DataSet& full) {
  const auto& predictBack = back.find("PREDICT")->values;
  const auto& predictCut = cut.find("PREDICT")->values;
  ASSERT_EQ(predictBack.size(), 147u);  // 144 observations and 3 future periods
  ASSERT_EQ(predictCut.size(), 147u);   // 132 observations and 15 forecasts
  const auto& dates = back.find("DATE")->values;
  const auto& datesCut = cut.find("DATE")->values;
  const auto& actual = back.find("ACTUAL")->values;
  const auto& error = back.find("ERROR")->values;
  const auto& data = full.find("passengers")->values;
  for (size_t t = 132; t < 147; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(dates[t], datesCut[t]);
    ASSERT_FALSE(rtIsMissing(predictBack[t]));
    EXPECT_NEAR(predictBack[t], predictCut[t], 1e-9 * std::fabs(predictCut[t]));
    for (const char* name : {"STD", "LOWER", "UPPER"}) {
      const double a = back.find(name)->values[t], b = cut.find(name)->values[t];
      EXPECT_NEAR(a, b, 1e-9 * std::fabs(b)) << name;
    }
    if (t < 144) {
      EXPECT_EQ(actual[t], data[t]);  // the held-back value beside its forecast
      EXPECT_NEAR(error[t], data[t] - predictBack[t], 1e-9 * data[t]);
    } else {
      EXPECT_TRUE(rtIsMissing(actual[t]));
      EXPECT_TRUE(rtIsMissing(error[t]));
    }
  }
}

TEST_F(BackHoldoutTest, FitBackForecastsFromTheValuesBeforeTheHeldBackOnes) {
  const std::string cut = airlineHead(132);
  const host::DataSet full = read(kExamples + "/data/airline.csv");
  for (const char* spec : {"airline", "airline_winters", "airline_ucm_bsm"}) {
    SCOPED_TRACE(spec);
    const std::string specFile = path(std::string(spec) + ".xml");
    const RunResult back = runTidemark("fit " + specFile + " " + kExamples +
                                       "/data/airline.csv --lead 3 --back 12 --out " +
                                       path("back.csv") + " --outstat " + path("stat.csv"));
    ASSERT_EQ(back.exitCode, 0) << back.output;
    const RunResult shortened =
        runTidemark("fit " + specFile + " " + cut + " --lead 15 --out " + path("cut.csv"));
    ASSERT_EQ(shortened.exitCode, 0) << shortened.output;
    const host::DataSet forecasts = read(path("back.csv"));
    expectSameForecasts(forecasts, read(path("cut.csv")), full);
    // The statistics of the forecasts of the held-back values: the second row of --outstat,
    // its sum of squares that of the errors written beside them.
    const host::DataSet statistics = read(path("stat.csv"));
    ASSERT_EQ(statistics.rowCount, 2);
    EXPECT_EQ(statistics.find("_REGION_")->texts[1], "FORECAST");
    EXPECT_EQ(statistics.find("NOBS")->values[1], 12);
    double squares = 0;
    for (size_t t = 132; t < 144; ++t) {
      const double e = full.find("passengers")->values[t] - forecasts.find("PREDICT")->values[t];
      squares += e * e;
    }
    EXPECT_NEAR(statistics.find("SSE")->values[1], squares, 1e-9 * squares);
    // The printed table starts at the first held-back month, its actual value beside it.
    const size_t table = back.output.find("Forecasts of passengers");
    ASSERT_NE(table, std::string::npos) << back.output;
    const std::string rest = back.output.substr(table);
    EXPECT_NE(rest.find("Actual"), std::string::npos) << rest;
    EXPECT_NE(rest.find("1960-01-01     417"), std::string::npos) << rest;
    EXPECT_NE(rest.find("1961-03-01"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("1959-12-01"), std::string::npos) << rest;
  }
}

TEST_F(BackHoldoutTest, BackLeavingNothingToFitFails) {
  const RunResult run =
      runTidemark("fit " + path("airline.xml") + " " + kExamples + "/data/airline.csv --back 144");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("back"), std::string::npos) << run.output;
}

// A back or a holdout that leaves nothing to fit is refused in one sentence that names the
// series, whichever the verb and the engine, and nothing is written (a UCM fit used to fit the
// whole series and a forecast to ignore the back, each with a warning and exit code 0).
TEST_F(BackHoldoutTest, ABackOrHoldoutThatLeavesNothingToFitIsRefused) {
  const std::string air = kExamples + "/data/airline.csv";
  const std::string nile = kExamples + "/data/nile.csv";
  const std::string list = " --select " + path("smoothing_models.xml");
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"fit " + path("airline_ucm_bsm.xml") + " " + air + " --back 150",
       "ERROR: the back of 150 leaves none of the 144 observations of passengers to fit."},
      {"fit - " + nile + " --engine ucm --holdout 500",
       "ERROR: the holdout of 500 leaves none of the 100 observations of flow to fit."},
      {"fit - " + nile + " --engine ucm --holdout 100",
       "ERROR: the holdout of 100 leaves none of the 100 observations of flow to fit."},
      {"fit - " + nile + " --engine arima --holdout 100",
       "ERROR: the holdout of 100 leaves none of the 100 observations of flow to fit."},
      {"fit - " + nile + " --engine ucm --back 40 --holdout 60",
       "ERROR: the holdout of 60 leaves none of the 60 observations of flow to fit before the 40 "
       "held back."},
      {"forecast " + air + " --back 144",
       "ERROR: the back of 144 leaves none of the 144 observations of passengers to fit."},
      {"forecast " + air + list + " --back 200",
       "ERROR: the back of 200 leaves none of the 144 observations of passengers to fit."},
      {"forecast " + nile + " --back 100",
       "ERROR: the back of 100 leaves none of the 100 observations of flow to fit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run = runTidemark(c.arguments + " --out " + path("out.csv"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(path("out.csv")));
  }
}

// Among several series, one that the back leaves nothing of is named in an ERROR and fails the
// run, and the others are forecast and written as when they are forecast without it, as for a
// series that fails among several otherwise: each series alone (no list), all of them in one
// run of the list, and the groups of a long data set.
TEST_F(BackHoldoutTest, ASeriesTooShortForTheBackFailsAloneAmongSeveral) {
  // a: 48 months; b: its first 8 values only. The long layout holds them as groups A and B.
  std::string wide = "date,a,b\n", alone = "date,a\n", lengthwise = "date,g,y\n", rowsB;
  for (int t = 0; t < 48; ++t) {
    const std::string date = std::to_string(2000 + t / 12) + "-" + (t % 12 < 9 ? "0" : "") +
                             std::to_string(t % 12 + 1) + "-01";
    const std::string a = std::to_string(100 + t + (t * 7) % 11);
    const std::string b = t < 8 ? std::to_string(50 + t % 3) : "";
    wide += date + "," + a + "," + b + "\n";
    alone += date + "," + a + "\n";
    lengthwise += date + ",A," + a + "\n";
    if (t < 8) rowsB += date + ",B," + b + "\n";
  }
  write("wide.csv", wide);
  write("alone.csv", alone);
  write("long.csv", lengthwise + rowsB);
  write("longA.csv", lengthwise);
  const std::string list = " --select " + path("smoothing_models.xml");
  struct Case {
    std::string data, dataAlone, options, series;
  };
  const Case cases[] = {
      {"wide.csv", "alone.csv", "", "b"},
      {"wide.csv", "alone.csv", list, "b"},
      {"long.csv", "longA.csv", " --by g", "B"},
      {"long.csv", "longA.csv", " --by g" + list, "B"},
  };
  const auto slurp = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data + c.options);
    const std::string options = c.options + " --back 10 --lead 2 --quiet";
    const RunResult both =
        runTidemark("forecast " + path(c.data) + options + " --out " + path("out.csv") +
                    " --outest " + path("est.csv") + " --outstat " + path("stat.csv"));
    EXPECT_EQ(both.exitCode, 1) << both.output;
    EXPECT_NE(both.output.find("ERROR: " + c.series + ": the back of 10 leaves none of the 8 "
                               "observations of " + c.series + " to fit."),
              std::string::npos)
        << both.output;
    EXPECT_NE(both.output.find("ERROR: the series " + c.series + " failed."), std::string::npos)
        << both.output;
    EXPECT_EQ(both.output.find("WARNING"), std::string::npos) << both.output;
    const RunResult one =
        runTidemark("forecast " + path(c.dataAlone) + options + " --out " + path("outA.csv") +
                    " --outest " + path("estA.csv") + " --outstat " + path("statA.csv"));
    ASSERT_EQ(one.exitCode, 0) << one.output;
    for (const char* file : {"out", "est", "stat"}) {
      const std::string written = slurp(path(std::string(file) + ".csv"));
      EXPECT_FALSE(written.empty()) << file;
      EXPECT_EQ(written, slurp(path(std::string(file) + "A.csv"))) << file;
    }
  }
}

TEST_F(BackHoldoutTest, SelectBackSelectsAndForecastsAsOnTheShortenedSeries) {
  const std::string cut = airlineHead(132);
  const host::DataSet full = read(kExamples + "/data/airline.csv");
  const RunResult back =
      runTidemark("forecast " + kExamples + "/data/airline.csv --select " +
                  path("smoothing_models.xml") + " --lead 3 --back 12 --out " + path("back.csv"));
  ASSERT_EQ(back.exitCode, 0) << back.output;
  const RunResult shortened =
      runTidemark("forecast " + cut + " --select " + path("smoothing_models.xml") +
                  " --lead 15 --out " + path("cut.csv"));
  ASSERT_EQ(shortened.exitCode, 0) << shortened.output;
  expectSameForecasts(read(path("back.csv")), read(path("cut.csv")), full);
  const size_t table = back.output.find("Forecasts of passengers");
  ASSERT_NE(table, std::string::npos) << back.output;
  EXPECT_NE(back.output.find("1960-01-01     417", table), std::string::npos) << back.output;
}

// The model selection table of a run's output (up to the table after it).
std::string selectionTable(const std::string& output) {
  const size_t start = output.find("Model selection for passengers");
  if (start == std::string::npos) return {};
  return output.substr(start, output.find("Parameter estimates", start) - start);
}

TEST_F(BackHoldoutTest, HoldoutOptionOverridesTheListsOwn) {
  // The independent route: the same list with its own holdout of 24.
  fs::create_directories(path("h24"));
  for (const char* spec : {"simple", "linear", "airline_winters"})
    fs::copy_file(path(std::string(spec) + ".xml"), path("h24/" + std::string(spec) + ".xml"));
  std::ifstream in(path("smoothing_models.xml"));
  std::stringstream list;
  list << in.rdbuf();
  std::string text = list.str();
  const size_t at = text.find("absolute=\"12\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 13, "absolute=\"24\"");
  write("h24/smoothing_models.xml", text);

  const std::string data = kExamples + "/data/airline.csv";
  const RunResult own =
      runTidemark("forecast " + data + " --select " + path("smoothing_models.xml"));
  const RunResult option = runTidemark("forecast " + data + " --select " +
                                       path("smoothing_models.xml") + " --holdout 24");
  const RunResult listed =
      runTidemark("forecast " + data + " --select " + path("h24/smoothing_models.xml"));
  for (const RunResult* run : {&own, &option, &listed}) ASSERT_EQ(run->exitCode, 0) << run->output;
  ASSERT_FALSE(selectionTable(option.output).empty()) << option.output;
  EXPECT_EQ(selectionTable(option.output), selectionTable(listed.output));
  EXPECT_NE(selectionTable(option.output), selectionTable(own.output));
}

}  // namespace
