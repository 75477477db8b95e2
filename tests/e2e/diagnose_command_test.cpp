// `tidemark diagnose` run as a user runs it: the chosen models are written as specs that
// `tidemark fit` reads back and fits to the same statistic the diagnosis reported (names with
// the XML specials included), intermittent spare-part demand goes to the intermittent-demand
// family, a constant series is forecast flat, the summary names a season only when one is
// found, the diagnosed candidates keep the family order, and bad input ends in one sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"

namespace {

namespace fs = std::filesystem;
using DiagnoseCommandTest = FitCommandTest;

// Word `index` (from 0) of the line of `output` that begins with `head` followed by blanks.
std::string wordOfLine(const std::string& output, const std::string& head, int index) {
  const size_t at = output.find("\n" + head + " ");
  if (at == std::string::npos) return {};
  const size_t end = output.find('\n', at + 1);
  std::istringstream line(output.substr(at + 1 + head.size(), end - at - 1 - head.size()));
  std::string word;
  for (int i = 0; i <= index; ++i)
    if (!(line >> word)) return {};
  return word;
}

// The RMSE a fit prints in its statistics of fit.
std::string fitRmse(const std::string& output) { return wordOfLine(output, "RMSE", 0); }

// The RMSE the diagnosis reports for a family in its table of chosen models.
std::string diagnosedRmse(const std::string& output, const std::string& family) {
  return wordOfLine(output, family, 2);
}

TEST_F(DiagnoseCommandTest, WrittenSpecsFitToTheDiagnosedStatistic) {
  // The series name carries every XML special; the spec keeps it, escaped.
  std::ifstream source(kExamples + "/data/airline.csv");
  std::stringstream text;
  text << source.rdbuf();
  std::string data = text.str();
  data.replace(0, data.find('\n'), "date,sales&<\"ret'>");
  const std::string file = write("airline_named.csv", data);
  const std::string specs = path("specs");
  const RunResult diagnosed = runTidemark("diagnose " + file + " --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  const std::string rmse = diagnosedRmse(diagnosed.output, "exponential smoothing");
  ASSERT_FALSE(rmse.empty()) << diagnosed.output;
  int written = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(specs)) {
    ++written;
    const RunResult fit = runTidemark("fit " + entry.path().string() + " " + file);
    ASSERT_EQ(fit.exitCode, 0) << entry.path() << "\n" << fit.output;
    if (entry.path().string().ends_with("_esm.xml")) {
      EXPECT_EQ(fitRmse(fit.output), rmse) << fit.output;
      std::ifstream spec(entry.path());
      std::stringstream specText;
      specText << spec.rdbuf();
      EXPECT_NE(specText.str().find("name=\"sales&amp;&lt;&quot;ret&apos;&gt;\""),
                std::string::npos)
          << specText.str();
    }
  }
  EXPECT_GE(written, 1);
}

// A UCM with a regressor that starts late (the law, from month 170 of 192) is measured with
// the coefficient known: the diagnosis reports the statistic its written spec fits to, over
// the 180 months after the level's and the season's diffuse start (192 - 12), not over the 22
// after the law.
TEST_F(DiagnoseCommandTest, AUcmWithALateRegressorIsMeasuredAsItsSpecFits) {
  const std::string data = kExamples + "/data/ukdriverdeaths.csv";
  const std::string specs = path("specs");
  const RunResult diagnosed =
      runTidemark("diagnose " + data + " --var deaths --input law --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  const std::string rmse = diagnosedRmse(diagnosed.output, "unobserved components");
  ASSERT_FALSE(rmse.empty()) << diagnosed.output;
  const RunResult fit = runTidemark("fit " + specs + "/deaths_ucm.xml " + data);
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  ASSERT_NE(fit.output.find("\nSCALE "), std::string::npos) << "the law is in the model";
  EXPECT_EQ(wordOfLine(fit.output, "NOBS", 0), "180") << fit.output;
  EXPECT_EQ(fitRmse(fit.output), rmse) << fit.output;
}

// The words of the first line of `output` that holds `token` as a word of its own (with
// `leading`, as its first word).
std::vector<std::string> wordsOfLineWith(const std::string& output, const std::string& token,
                                         bool leading = false) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    const auto at = std::find(words.begin(), words.end(), token);
    if (at != words.end() && (!leading || at == words.begin())) return words;
  }
  return {};
}

// UK gas: the ARIMA family's final model has two additive outliers (1970 Q3 and Q4). The written
// spec carries them as inputs named for their columns (AO43OBS, AO44OBS), which `tidemark fit`
// and the forecast command make from the names, so the spec fits to the statistic the diagnosis
// reported, with the estimates of R's arima (CSS) with the two outlier columns as regressors
// (ukgas_outliers_reference.R: MA(1) 0.8871727516, effects 0.4025025345 and -0.3475439796,
// RMSE 30.870401). Without the outliers the spec fitted to an RMSE of 33.80.
TEST_F(DiagnoseCommandTest, AnArimaModelIsWrittenWithItsOutliers) {
  const std::string data = kExamples + "/data/ukgas.csv";
  const std::string specs = path("specs");
  const RunResult diagnosed = runTidemark("diagnose " + data + " --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  const std::string rmse = diagnosedRmse(diagnosed.output, "ARIMA");
  ASSERT_FALSE(rmse.empty()) << diagnosed.output;
  // The Outliers rows: additive outliers at observations 43 and 44, dated as the data set
  // dates those rows (its 43rd and 44th quarters).
  const struct {
    const char* observation;
    const char* date;
  } outliers[] = {{"43", "1970-07-01"}, {"44", "1970-10-01"}};
  for (const auto& outlier : outliers) {
    const std::vector<std::string> row = wordsOfLineWith(diagnosed.output, outlier.observation);
    ASSERT_GE(row.size(), 4u) << diagnosed.output;
    EXPECT_EQ(row[2], "AO") << diagnosed.output;
    EXPECT_EQ(row[3], outlier.date) << diagnosed.output;
  }
  std::ifstream spec(specs + "/gas_arima.xml");
  std::stringstream specText;
  specText << spec.rdbuf();
  EXPECT_NE(specText.str().find("<TFSpec index=\"0\" symbol=\"AO43OBS\">"), std::string::npos)
      << specText.str();
  EXPECT_NE(specText.str().find("<TFSpec index=\"1\" symbol=\"AO44OBS\">"), std::string::npos)
      << specText.str();

  const RunResult fit = runTidemark("fit " + specs + "/gas_arima.xml " + data);
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  EXPECT_EQ(fitRmse(fit.output), rmse) << fit.output;
  EXPECT_NEAR(std::stod(fitRmse(fit.output)), 30.870401, 2e-3) << fit.output;
  // Component Parameter Variable Factor Lag Shift Estimate ...
  const struct {
    const char* token;
    double estimate;
  } estimates[] = {{"MA1_1", 0.8871727516}, {"AO43OBS", 0.4025025345}, {"AO44OBS", -0.3475439796}};
  for (const auto& e : estimates) {
    const std::vector<std::string> row = wordsOfLineWith(fit.output, e.token);
    ASSERT_GE(row.size(), 7u) << e.token << "\n" << fit.output;
    EXPECT_NEAR(std::stod(row[6]), e.estimate, 1e-3) << e.token << "\n" << fit.output;
  }

  // With the rows they mark held out, the outliers have no coefficient the fit could estimate:
  // they are left out of it, and the model is fitted without them.
  const RunResult heldOut =
      runTidemark("fit " + specs + "/gas_arima.xml " + data + " --holdout 66");
  ASSERT_EQ(heldOut.exitCode, 0) << heldOut.output;
  for (const char* name : {"AO43OBS", "AO44OBS"})
    EXPECT_NE(heldOut.output.find("the input " + std::string(name) + " is left out of the model"),
              std::string::npos)
        << heldOut.output;

  // The forecast without a list fits the same written model: its outlier inputs are found.
  const RunResult forecast = runTidemark("forecast " + data + " --lead 4");
  ASSERT_EQ(forecast.exitCode, 0) << forecast.output;
  EXPECT_EQ(forecast.output.find("was not found"), std::string::npos) << forecast.output;
  // Selection Model Component Parameter Variable Factor Lag Shift Estimate ...
  const std::vector<std::string> ma = wordsOfLineWith(forecast.output, "MA1_1");
  ASSERT_GE(ma.size(), 9u) << forecast.output;
  EXPECT_NEAR(std::stod(ma[8]), 0.8871727516, 1e-3) << forecast.output;
}

// The passengers carried outside (132 months from 1951) have an additive outlier in their last
// year (observation 147 of the data set's rows), inside the twelve months the forecast holds out
// to compare the candidates: the ARIMA candidate is compared fitted without it, as before the
// outliers were written (criterion 40.299), and is chosen; its final fit has the outlier.
TEST_F(DiagnoseCommandTest, AnOutlierInTheHoldoutLeavesItsCandidateInTheComparison) {
  const RunResult forecast =
      runTidemark("forecast " + kExamples + "/data/airline_outside.csv --var outside --lead 4");
  ASSERT_EQ(forecast.exitCode, 0) << forecast.output;
  const std::vector<std::string> row = wordsOfLineWith(forecast.output, "outside_arima", true);
  ASSERT_FALSE(row.empty()) << forecast.output;
  EXPECT_EQ(row[row.size() - 2], "40.299") << forecast.output;
  EXPECT_EQ(row.back(), "YES") << forecast.output;
  EXPECT_FALSE(wordsOfLineWith(forecast.output, "AO147OBS").empty()) << forecast.output;
}

TEST_F(DiagnoseCommandTest, SparePartsGoToIntermittentDemand) {
  const std::string specs = path("specs");
  const RunResult diagnosed =
      runTidemark("diagnose " + kExamples + "/data/spare_parts.csv --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  EXPECT_NE(diagnosed.output.find("Best family             intermittent demand"), std::string::npos)
      << diagnosed.output;
  ASSERT_TRUE(fs::exists(specs + "/demand_idm.xml"));
  const RunResult fit =
      runTidemark("fit " + specs + "/demand_idm.xml " + kExamples + "/data/spare_parts.csv");
  EXPECT_EQ(fit.exitCode, 0) << fit.output;
}

TEST_F(DiagnoseCommandTest, ForecastWithoutAListForecastsTheDiagnosedModels) {
  const std::string out = path("forecasts.csv");
  const RunResult run = runTidemark("forecast " + kExamples + "/data/airline.csv --out " + out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Model selection for passengers"), std::string::npos) << run.output;
  // Twelve forecasts with their limits beyond the 144 observations.
  const host::DataSet forecasts = read(out);
  ASSERT_EQ(forecasts.rowCount, 156);
  const host::DataColumn* lower = forecasts.find("LOWER");
  const host::DataColumn* predict = forecasts.find("PREDICT");
  const host::DataColumn* upper = forecasts.find("UPPER");
  ASSERT_TRUE(lower && predict && upper);
  for (size_t row = 144; row < 156; ++row) {
    EXPECT_LT(lower->values[row], predict->values[row]);
    EXPECT_LT(predict->values[row], upper->values[row]);
  }
}

// The SELECTED column of each component row of the UCMSpec table in `output`.
std::map<std::string, std::string> ucmComponents(const std::string& output) {
  std::map<std::string, std::string> selected;
  const size_t at = output.find("\nUCMSpec\n");
  if (at == std::string::npos) return selected;
  std::istringstream lines(output.substr(at + 9));
  std::string line;
  std::getline(lines, line);  // blank line under the title
  std::getline(lines, line);  // column headings
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream fields(line);
    std::string series, status, component, transform, yesNo;
    fields >> series >> status >> component >> transform >> yesNo;
    selected[component] = yesNo;
  }
  return selected;
}

TEST_F(DiagnoseCommandTest, UnobservedComponentsChooseTheirOwnComponents) {
  // Nothing asks for components: the family tests them. Nile's flow keeps its level (whose
  // variance, not significant by its standard error, is freed again by the Schwarz criterion:
  // the local level); log passengers need a trend and the monthly season (Harvey's basic
  // structural model).
  using Components = std::map<std::string, std::string>;
  const struct {
    const char* file;
    Components expected;
  } cases[] = {
      {"nile.csv",
       {{"IRREGULAR", "YES"},
        {"LEVEL", "YES"},
        {"SLOPE", "NO"},
        {"CYCLE1", "NO"},
        {"CYCLE2", "NO"}}},
      {"airline.csv",
       {{"IRREGULAR", "YES"}, {"LEVEL", "YES"}, {"SLOPE", "YES"}, {"SEASON", "YES"}}},
  };
  for (const auto& c : cases) {
    const RunResult diagnosed = runTidemark("diagnose " + kExamples + "/data/" + c.file);
    ASSERT_EQ(diagnosed.exitCode, 0) << c.file << "\n" << diagnosed.output;
    EXPECT_EQ(ucmComponents(diagnosed.output), c.expected) << c.file << "\n" << diagnosed.output;
  }
}

// Several series without a list: each is diagnosed and chosen among its own candidates only
// (one shared list would fit every series' candidates to every other series). Their forecasts
// go into the one file asked for, told apart by _NAME_, as with a selection list.
TEST_F(DiagnoseCommandTest, EachSeriesIsForecastAmongItsOwnCandidates) {
  std::ifstream source(kExamples + "/data/ukdriverdeaths.csv");
  std::stringstream text;
  text << source.rdbuf();
  write("two.csv", text.str());
  const std::string out = path("forecasts.csv");
  const RunResult run = runTidemark("forecast " + path("two.csv") + " --out " + out);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* name : {"deaths", "law"}) {
    const size_t at = run.output.find(std::string("Series ") + name + "\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    const size_t next = run.output.find("\nSeries ", at + 1);
    const std::string part = run.output.substr(at, next - at);
    const std::string other = std::string(name) == "deaths" ? "law_" : "deaths_";
    EXPECT_EQ(part.find(other), std::string::npos) << part;
    EXPECT_FALSE(fs::exists(path(std::string("forecasts_") + name + ".csv"))) << name;
  }
  const host::DataSet forecasts = read(out);
  const host::DataColumn* names = forecasts.find("_NAME_");
  ASSERT_NE(names, nullptr);
  std::map<std::string, int64_t> rows;
  for (const std::string& name : names->texts) ++rows[name];
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_GT(rows["deaths"], 0);
  EXPECT_GT(rows["law"], 0);
}

TEST_F(DiagnoseCommandTest, BadInputEndsInOneSentence) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"diagnose " + kExamples + "/data/airline.csv --input nosuch", "nosuch"},
      {"diagnose " + path("absent.csv"), "absent.csv"},
      {"diagnose " + kExamples + "/data/airline.csv --interval FORTNIGHTLYISH", "FORTNIGHTLYISH"},
      {"diagnose " + write("names.csv", "date,name\n2020-01-01,a\n2020-02-01,b\n"),
       "holds no numeric series"},
      {"diagnose " + write("semicolons.csv", "date;y\n2020-01-01;1\n2020-02-01;2\n"),
       "seems to use ';'"},
  };
  for (const Case& c : cases) {
    const RunResult run = runTidemark(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace

namespace {

// A monthly CSV (from January 2000) of the given values.
std::string monthlyCsv(const std::vector<double>& values) {
  std::string text = "date,y\n";
  for (size_t i = 0; i < values.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%04zu-%02zu-01,%.10g\n", 2000 + i / 12, i % 12 + 1,
                  values[i]);
    text += line;
  }
  return text;
}

// Ten years of a monthly AR(1) series, y(t) = 10 + 0.6 (y(t-1) - 10) + e(t), with e(t) uniform
// on [-1, 1) from a 64-bit linear congruential generator: no season by construction (the
// one-way F statistic of the twelve month groups, computed apart in Python, is 0.73 on 11 and
// 108 degrees of freedom, p = 0.71).
std::vector<double> monthlyAr1() {
  uint64_t state = 1;
  std::vector<double> values;
  double deviation = 0.0;
  for (int i = 0; i < 120; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double e = static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
    deviation = 0.6 * deviation + e;
    values.push_back(std::round((10.0 + deviation) * 1e4) / 1e4);
  }
  return values;
}

}  // namespace

// A constant series (zeros included) is diagnosed and forecast without a list: its forecast is
// the constant itself, flat, with zero spread.
TEST_F(DiagnoseCommandTest, AConstantSeriesGetsAFlatForecastOfItsValue) {
  for (const double value : {0.0, 5.0}) {
    const std::string data = write("constant.csv", monthlyCsv(std::vector<double>(48, value)));
    const RunResult diagnosed = runTidemark("diagnose " + data);
    EXPECT_EQ(diagnosed.exitCode, 0) << value << "\n" << diagnosed.output;
    const std::string out = path("constant_forecasts.csv");
    const RunResult run = runTidemark("forecast " + data + " --lead 6 --out " + out);
    ASSERT_EQ(run.exitCode, 0) << value << "\n" << run.output;
    const host::DataSet forecasts = read(out);
    ASSERT_EQ(forecasts.rowCount, 54) << value;
    const host::DataColumn* predict = forecasts.find("PREDICT");
    const host::DataColumn* upper = forecasts.find("UPPER");
    ASSERT_TRUE(predict && upper);
    for (size_t row = 48; row < 54; ++row) {
      EXPECT_DOUBLE_EQ(predict->values[row], value) << row;
      EXPECT_DOUBLE_EQ(upper->values[row], value) << row;
    }
  }
}

// The summary gives the season length only for a series found seasonal: airline passengers
// have the monthly season; an AR(1) series made without one has none; for intermittent demand
// the season is not tested.
TEST_F(DiagnoseCommandTest, TheSummaryNamesASeasonOnlyWhenOneIsFound) {
  const struct {
    std::string data;
    std::string seasonality;
  } cases[] = {
      {kExamples + "/data/airline.csv", "12"},
      {write("ar1.csv", monthlyCsv(monthlyAr1())), "none (no season of length 12 found)"},
      // Intermittent demand goes to its own family alone, which tests no season.
      {kExamples + "/data/spare_parts.csv", "season length 12, not tested"},
  };
  for (const auto& c : cases) {
    const RunResult diagnosed = runTidemark("diagnose " + c.data);
    ASSERT_EQ(diagnosed.exitCode, 0) << c.data << "\n" << diagnosed.output;
    const size_t at = diagnosed.output.find("\nSeasonality ");
    ASSERT_NE(at, std::string::npos) << diagnosed.output;
    const size_t end = diagnosed.output.find('\n', at + 1);
    std::string value = diagnosed.output.substr(at + 12, end - at - 12);
    value.erase(0, value.find_first_not_of(' '));
    EXPECT_EQ(value, c.seasonality) << c.data << "\n" << diagnosed.output;
  }
}

// Without a list the candidates are listed, compared and shown in the diagnosis' order of the
// families (smoothing, ARIMA, components), whatever order the files have on disk.
TEST_F(DiagnoseCommandTest, DiagnosedCandidatesKeepTheFamilyOrder) {
  const RunResult run =
      runTidemark("forecast " + kExamples + "/data/ukdriverdeaths.csv --var deaths --lead 1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> expected = {"deaths_esm", "deaths_arima", "deaths_ucm"};
  std::string line = "Candidates chosen by the diagnosis of each series:";
  for (const std::string& stem : expected) line += " " + stem;
  EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << run.output;
  size_t at = run.output.find("Model selection for deaths");
  ASSERT_NE(at, std::string::npos) << run.output;
  for (const std::string& stem : expected) {
    const size_t row = run.output.find("\n" + stem + " ", at);
    ASSERT_NE(row, std::string::npos) << stem << "\n" << run.output;
    at = row + 1;
  }
}
