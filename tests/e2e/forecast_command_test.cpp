// `tidemark forecast` run as a user runs it: holdout selection on the airline passengers
// against the holdout errors of each candidate fitted alone, the outcomes of series without a
// usable model, the same rows with one and with eight threads, and bad input that must end in
// one sentence, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

namespace fs = std::filesystem;

using ForecastCommandTest = FitCommandTest;

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of a CSV data set as maps from column to text cell.
std::vector<std::map<std::string, std::string>> rowsOf(const std::string& file) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream in(slurp(file));
  std::string line;
  std::vector<std::string> header;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cellStream(line);
    std::string cell;
    while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < header.size() && c < cells.size(); ++c) row[header[c]] = cells[c];
    rows.push_back(std::move(row));
  }
  return rows;
}

class ForecastRuns : public ForecastCommandTest {
 protected:
  void SetUp() override {
    ForecastCommandTest::SetUp();
    for (const char* spec : {"simple", "linear", "airline_winters", "airline"})
      fs::copy_file(kExamples + "/specs/" + spec + ".xml", path(std::string(spec) + ".xml"));
  }
};

// Holdout RMSE of each candidate fitted alone to the first 132 months and forecast twelve
// months ahead with `tidemark fit` (the runs below), and for the airline model also with R
// 4.x: fit <- arima(log(y[1:132]), order = c(0,1,1), seasonal = list(order = c(0,1,1),
// period = 12), method = "ML"); p <- predict(fit, 12); sqrt(mean((y[133:144] -
// exp(p$pred + p$se^2 / 2))^2)) = 19.3731986318 (the log-normal mean, as the spec asks).
constexpr double kRAirlineHoldoutRmse = 19.3731986318;

double holdoutRmse(const std::string& forecasts, const std::vector<double>& actual) {
  host::DataSet data;
  EXPECT_TRUE(host::readDataSetFile(forecasts, data).ok) << forecasts;
  const host::DataColumn* predict = data.find("PREDICT");
  double sum = 0;
  for (size_t t = 0; t < 12; ++t) {
    const double e = actual[132 + t] - predict->values[132 + t];
    sum += e * e;
  }
  return std::sqrt(sum / 12.0);
}

TEST_F(ForecastRuns, AirlineSelectionMatchesEachCandidateFittedAlone) {
  // The seasonality test is switched off so that every candidate is scored.
  const std::string list = write("candidates.xml", R"(<ModelSelection>
      <ModelSpec file="simple"/><ModelSpec file="linear"/>
      <ModelSpec file="airline_winters"/><ModelSpec file="airline"/>
      <Holdout absolute="12"/><Criterion name="RMSE"/>
      <SeasonalityTest filterModels="NO"/></ModelSelection>)");
  const RunResult run =
      runTidemark("forecast " + kExamples + "/data/airline.csv --select " + list + " --out " +
                  path("out.csv") + " --tables " + path("tables") + " --outest " + path("est.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Model selection for passengers"), std::string::npos);

  // The independent holdout errors: each spec fitted alone to the first 132 months.
  const host::DataSet airline = read(kExamples + "/data/airline.csv");
  const std::vector<double>& y = airline.find("passengers")->values;
  {
    std::ifstream all(kExamples + "/data/airline.csv");
    std::ofstream cut(path("first132.csv"));
    std::string line;
    for (int n = 0; n < 133 && std::getline(all, line); ++n) cut << line << "\n";
  }
  std::map<std::string, double> alone;
  for (const char* spec : {"simple", "linear", "airline_winters", "airline"}) {
    const RunResult fit = runTidemark("fit " + path(std::string(spec) + ".xml") + " " +
                                      path("first132.csv") + " --var passengers --lead 12 --out " +
                                      path(std::string("alone_") + spec + ".csv"));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    alone[spec] = holdoutRmse(path(std::string("alone_") + spec + ".csv"), y);
  }
  EXPECT_NEAR(alone["airline"], kRAirlineHoldoutRmse, 2e-3 * kRAirlineHoldoutRmse);

  std::string best;
  for (const auto& [spec, value] : alone)
    if (best.empty() || value < alone[best]) best = spec;
  int selected = 0;
  for (const auto& row : rowsOf(path("tables/ModelSelect.csv"))) {
    const std::string model = row.at("_MODEL_");
    ASSERT_TRUE(alone.count(model)) << model;
    EXPECT_NEAR(std::stod(row.at("VALUE")), alone[model], 1e-8 * alone[model]) << model;
    if (row.at("SELECTED") == "1") {
      ++selected;
      EXPECT_EQ(model, best);
    }
  }
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(best, "airline_winters");

  // The chosen model's forecasts are those of the spec fitted to the whole series.
  const RunResult whole =
      runTidemark("fit " + path("airline_winters.xml") + " " + kExamples +
                  "/data/airline.csv --var passengers --lead 12 --out " + path("whole.csv"));
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  const host::DataSet managed = read(path("out.csv"));
  const host::DataSet direct = read(path("whole.csv"));
  for (const char* column : {"PREDICT", "STD", "LOWER", "UPPER"}) {
    const host::DataColumn* a = managed.find(column);
    const host::DataColumn* b = direct.find(column);
    ASSERT_TRUE(a && b) << column;
    ASSERT_EQ(a->values.size(), 156u);
    for (size_t t = 0; t < 156; ++t) {
      if (rtIsMissing(b->values[t])) {
        EXPECT_TRUE(rtIsMissing(a->values[t])) << column << t;
      } else {
        EXPECT_NEAR(a->values[t], b->values[t], 1e-9 * std::fabs(b->values[t])) << column << t;
      }
    }
  }
  // The tables of the session, with the status log empty for a modelled series.
  for (const char* table : {"OUTEST", "OUTSTAT", "OUTSTATSELECT", "OUTMODELINFO", "OUTSUM",
                            "OUTLOG", "OUTTIME", "Estimates", "CandidateEstimates"})
    EXPECT_TRUE(fs::exists(path(std::string("tables/") + table + ".csv"))) << table;
  EXPECT_EQ(rowsOf(path("tables/OUTLOG.csv")).size(), 0u);
  EXPECT_EQ(rowsOf(path("tables/OUTTIME.csv")).size(), 17u);
  EXPECT_EQ(rowsOf(path("tables/OUTSTATSELECT.csv")).size(), 4u);
}

// A ModelCombination document as the list itself: its members are fitted to the whole series
// and their forecasts averaged, each as `tidemark fit` of its spec gives them.
TEST_F(ForecastRuns, ACombinationDocumentIsTheListItself) {
  const std::string list = write("pair.xml", R"(<ModelCombination><ModelSpec file="simple"/>
      <ModelSpec file="linear"/><WeightMethod name="AVERAGE"/></ModelCombination>)");
  const RunResult run = runTidemark("forecast " + kExamples + "/data/airline.csv --select " + list +
                                    " --out " + path("out.csv") + " --outest " + path("est.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The sources' estimates, then the combination's weights.
  std::vector<std::map<std::string, std::string>> weights;
  for (const auto& row : rowsOf(path("est.csv")))
    if (row.at("_MODEL_") == "pair") weights.push_back(row);
  ASSERT_EQ(weights.size(), 2u);
  for (const auto& row : weights) {
    EXPECT_EQ(row.at("Parameter"), "WEIGHT");
    EXPECT_EQ(std::stod(row.at("Estimate")), 0.5);
  }
  std::vector<host::DataSet> alone;
  for (const char* spec : {"simple", "linear"}) {
    const RunResult fit = runTidemark("fit " + path(std::string(spec) + ".xml") + " " + kExamples +
                                      "/data/airline.csv --var passengers --out " +
                                      path(std::string("alone_") + spec + ".csv"));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    alone.push_back(read(path(std::string("alone_") + spec + ".csv")));
  }
  const host::DataSet managed = read(path("out.csv"));
  const std::vector<double>& p = managed.find("PREDICT")->values;
  const std::vector<double>& a = alone[0].find("PREDICT")->values;
  const std::vector<double>& b = alone[1].find("PREDICT")->values;
  ASSERT_EQ(p.size(), 156u);
  ASSERT_EQ(a.size(), 156u);
  int compared = 0;
  for (size_t t = 0; t < 156; ++t) {
    if (rtIsMissing(a[t]) || rtIsMissing(b[t])) continue;
    EXPECT_NEAR(p[t], (a[t] + b[t]) / 2, 1e-9 * std::fabs(p[t])) << t;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// An ARIMAX candidate takes its input from the data set's column of that name: the seat-belt
// law model of driver deaths against the airline model without the law. The estimates match
// R's arima(log(deaths), order = c(0,1,1), seasonal = list(order = c(0,1,1), period = 12),
// xreg = law, method = "ML"): ma1 -0.6922620966, sma1 -0.8815487094, law -0.2450248524
// (tests/e2e/fit_reference.R); the forecasts are those of `tidemark fit` of the same spec.
TEST_F(ForecastRuns, AnArimaxCandidateUsesItsInputFromTheDataSet) {
  const RunResult run =
      runTidemark("forecast " + kExamples + "/data/ukdriverdeaths.csv --var deaths --select " +
                  kExamples + "/specs/driver_deaths_models.xml --out " + path("out.csv") +
                  " --outest " + path("est.csv") + " --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string chosen;
  for (const auto& row : rowsOf(path("tables/ModelSelect.csv")))
    if (row.at("SELECTED") == "1") chosen = row.at("_MODEL_");
  ASSERT_EQ(chosen, "driver_deaths_law");
  const host::DataSet estimates = read(path("est.csv"));
  std::map<std::string, double> byParameter;
  for (int64_t r = 0; r < estimates.rowCount; ++r)
    byParameter[estimates.find("Component")->texts[r] +
                std::to_string(static_cast<int>(estimates.find("Lag")->values[r]))] =
        estimates.find("Estimate")->values[r];
  EXPECT_NEAR(byParameter["MA1"], 0.6922620966, 2e-3 * 0.6922620966);
  EXPECT_NEAR(byParameter["MA12"], 0.8815487094, 2e-3 * 0.8815487094);
  EXPECT_NEAR(byParameter["SCALE0"], -0.2450248524, 2e-3 * 0.2450248524);
  for (const auto& row : rowsOf(path("tables/OUTMODELINFO.csv"))) EXPECT_EQ(row.at("INPUTS"), "1");

  const RunResult fit =
      runTidemark("fit " + kExamples + "/specs/driver_deaths_law.xml " + kExamples +
                  "/data/ukdriverdeaths.csv --var deaths --lead 12 "
                  "--out " +
                  path("fit.csv"));
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  const host::DataSet managed = read(path("out.csv"));
  const host::DataSet direct = read(path("fit.csv"));
  for (const char* column : {"PREDICT", "STD", "LOWER", "UPPER"}) {
    const host::DataColumn* a = managed.find(column);
    const host::DataColumn* b = direct.find(column);
    ASSERT_TRUE(a && b) << column;
    ASSERT_EQ(a->values.size(), 204u);
    for (size_t t = 192; t < 204; ++t)
      EXPECT_NEAR(a->values[t], b->values[t], 1e-9 * std::fabs(b->values[t])) << column << t;
  }
}

// Sales less a promotion are modelled; the promotion's planned values are added back to the
// forecasts. The same run on the sales less the promotion, computed here, gives the reference.
TEST_F(ForecastRuns, AdjustmentsTakeAColumnOutBeforeTheFitAndPutItBackAfter) {
  std::ostringstream adjusted, base;
  adjusted << "t,sales,promo\n";
  base << "t,base\n";
  std::vector<double> promo;
  for (int t = 0; t < 52; ++t) {
    promo.push_back(t % 5 == 0 ? 12.0 : 0.0);
    const double b = 40 + 0.8 * t + (t % 3 == 0 ? 1.5 : -0.75);
    adjusted << t + 1 << "," << (t < 48 ? std::to_string(b + promo.back()) : ".") << ","
             << promo.back() << "\n";
    base << t + 1 << "," << (t < 48 ? std::to_string(b) : ".") << "\n";
  }
  const std::string list = kExamples + "/specs/smoothing_models.xml";
  const RunResult run = runTidemark(
      "forecast " + write("sales.csv", adjusted.str()) + " --var sales --select " + list +
      " --lead 4 --pre-adjust subtract=promo --post-adjust add=promo --out " + path("adj.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const RunResult reference =
      runTidemark("forecast " + write("base.csv", base.str()) + " --var base --select " + list +
                  " --lead 4 --out " + path("base_out.csv"));
  ASSERT_EQ(reference.exitCode, 0) << reference.output;
  const host::DataSet a = read(path("adj.csv")), b = read(path("base_out.csv"));
  ASSERT_EQ(a.rowCount, 52);
  ASSERT_EQ(b.rowCount, 52);
  for (size_t t = 48; t < 52; ++t) {
    EXPECT_NEAR(a.find("PREDICT")->values[t], b.find("PREDICT")->values[t] + promo[t], 1e-9) << t;
    EXPECT_NEAR(a.find("STD")->values[t], b.find("STD")->values[t], 1e-9) << t;
  }
  // Bad adjustments end in one sentence.
  for (const char* bad : {"--pre-adjust divide", "--post-adjust add=nothere"}) {
    const RunResult refused =
        runTidemark("forecast " + path("sales.csv") + " --var sales --select " + list + " " + bad);
    EXPECT_EQ(refused.exitCode, 1) << bad;
    EXPECT_NE(refused.output.find("ERROR: "), std::string::npos) << refused.output;
  }
}

TEST_F(ForecastRuns, DefaultListFitsSeasonalModelsOfASeasonalSeries) {
  // With the seasonality test on (the default), the monthly passengers are found seasonal and
  // the nonseasonal candidates are left out (fit outcome 2), not failed.
  const RunResult run =
      runTidemark("forecast " + kExamples + "/data/airline.csv --select " + kExamples +
                  "/specs/smoothing_arima_models.xml --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::map<std::string, std::string> fitted;
  for (const auto& row : rowsOf(path("tables/ModelSelect.csv")))
    fitted[row.at("_MODEL_")] = row.at("FITTED");
  EXPECT_EQ(fitted["simple"], "2");
  EXPECT_EQ(fitted["linear"], "2");
  EXPECT_EQ(fitted["airline_winters"], "1");
  EXPECT_EQ(fitted["airline"], "1");
}

TEST_F(ForecastRuns, SeriesWithoutAModelEndWithTheirStatusCodes) {
  std::ostringstream data;
  data << "t,demand,empty,flat\n";
  const int pattern[] = {0, 0, 3, 0, 0, 0, 5, 0, 0, 2};
  for (int t = 0; t < 40; ++t) data << t + 1 << "," << pattern[t % 10] << ",.,5\n";
  const std::string file = write("data.csv", data.str());
  const RunResult run =
      runTidemark("forecast " + file + " --var empty --var flat --var demand --select " +
                  kExamples + "/specs/smoothing_models.xml --lead 4 --out " + path("out.csv") +
                  " --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::map<std::string, std::string> log;
  for (const auto& row : rowsOf(path("tables/OUTLOG.csv")))
    if (row.at("VARIABLE") == row.at("_NAME_")) log[row.at("_NAME_")] = row.at("STATUS");
  EXPECT_EQ(log["empty"], "3008");   // every value missing: "Insufficient data"
  EXPECT_EQ(log.count("flat"), 0u);  // a constant series is modelled: its forecasts are 5
  // The seasonal candidate cannot be fitted without a seasonal cycle: its own row says so.
  bool seasonalRow = false;
  for (const auto& row : rowsOf(path("tables/OUTLOG.csv")))
    if (row.at("VARIABLE") == "airline_winters" && row.at("_NAME_") == "flat")
      seasonalRow = row.at("STATUS") == "5000";
  EXPECT_TRUE(seasonalRow);
  const auto forecasts = rowsOf(path("out.csv"));
  int flatForecasts = 0;
  for (const auto& row : forecasts) {
    if (row.at("_NAME_") != "flat" || row.at("DATE") <= "40" || row.at("DATE").size() < 2) continue;
    EXPECT_NEAR(std::stod(row.at("PREDICT")), 5.0, 1e-9);
    ++flatForecasts;
  }
  EXPECT_EQ(flatForecasts, 4);
  // The empty series has no forecast at all, and nothing beyond the lead.
  int emptyRows = 0;
  for (const auto& row : forecasts)
    if (row.at("_NAME_") == "empty") {
      ++emptyRows;
      EXPECT_EQ(row.at("PREDICT"), ".");
    }
  EXPECT_LE(emptyRows, 44);
}

TEST_F(ForecastRuns, AnEngineThatDoesNotLoadEndsOnlyItsSeries) {
  // An intermittent-demand candidate in the list: without its engine the intermittency test
  // cannot run, that series ends with status 3000 and the next series is still run.
  write("idmbest.xml", R"(<IDMSpec version="1.0" name="IDMBEST"><IDMSpecTable modelCode="BEST" )"
                       R"(selectionCode="RMSE" name="IDMBEST"/></IDMSpec>)");
  const std::string list = write("idm.xml", R"(<ModelSelection><ModelSpec file="idmbest"/>
      <ModelSpec file="simple"/><IntermittentTest filterModels="YES"/></ModelSelection>)");
  std::ostringstream data;
  data << "t,first,second\n";
  for (int t = 0; t < 30; ++t) data << t + 1 << "," << (t % 4 == 0 ? 3 : 0) << "," << t << "\n";
  const RunResult run =
      runTidemark("forecast " + write("d.csv", data.str()) + " --var first --var second --select " +
                  list + " --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const auto summary = rowsOf(path("tables/OUTSUM.csv"));
  ASSERT_EQ(summary.size(), 2u);  // both series ran
  if (run.output.find("does not load") != std::string::npos) {
    for (const auto& row : summary) EXPECT_EQ(row.at("_STATUS_"), "3000");
  }
}

TEST_F(ForecastRuns, OneAndEightThreadsGiveTheSameRows) {
  // Twenty-four monthly series made from the passengers: scaled, shifted and trended copies.
  const host::DataSet airline = read(kExamples + "/data/airline.csv");
  const std::vector<double>& y = airline.find("passengers")->values;
  std::ifstream all(kExamples + "/data/airline.csv");
  std::string line;
  std::getline(all, line);
  std::ostringstream data;
  data << "date";
  for (int s = 0; s < 24; ++s) data << ",s" << s;
  data << "\n";
  for (size_t t = 0; t < y.size() && std::getline(all, line); ++t) {
    data << line.substr(0, line.find(','));
    for (int s = 0; s < 24; ++s)
      data << "," << y[t] * (1 + 0.1 * s) + s * static_cast<double>(t) * 0.5;
    data << "\n";
  }
  const std::string file = write("many.csv", data.str());
  for (const char* threads : {"1", "8"}) {
    const RunResult r = runTidemark("forecast " + file + " --select " + kExamples +
                                    "/specs/smoothing_arima_models.xml --threads " + threads +
                                    " --out " + path(std::string("out") + threads + ".csv") +
                                    " --tables " + path(std::string("tables") + threads));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_EQ(slurp(path("out1.csv")), slurp(path("out8.csv")));
  for (const char* table : {"ModelSelect", "OUTEST", "OUTSTAT", "OUTSTATSELECT", "OUTLOG",
                            "OUTMODELINFO", "OUTSUM", "CandidateEstimates"}) {
    const std::string one = slurp(path(std::string("tables1/") + table + ".csv"));
    EXPECT_FALSE(one.empty()) << table;
    EXPECT_EQ(one, slurp(path(std::string("tables8/") + table + ".csv"))) << table;
  }
}

TEST_F(ForecastRuns, DiagnosedFamiliesInlineOnOneThreadGiveTheSameForecast) {
  // Without a list the diagnosis chooses the candidates: on one thread its families run one
  // after the other on the calling thread, on eight they run on a pool; the choice, the
  // estimates and the forecasts must not depend on which.
  const std::string data = kExamples + "/data/airline.csv";
  for (const char* threads : {"1", "8"}) {
    const RunResult r = runTidemark("forecast " + data + " --lead 12 --threads " + threads +
                                    " --out " + path(std::string("auto") + threads + ".csv") +
                                    " --outest " + path(std::string("est") + threads + ".csv"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_FALSE(slurp(path("auto1.csv")).empty());
  EXPECT_EQ(slurp(path("auto1.csv")), slurp(path("auto8.csv")));
  EXPECT_EQ(slurp(path("est1.csv")), slurp(path("est8.csv")));
}

TEST_F(ForecastRuns, DiagnosedModelsNeedNoTemporaryFolder) {
  // The diagnosed specifications and their list stay in memory: a temporary folder that cannot
  // be had does not stop the automatic forecast.
  const RunResult r = runTidemarkUnder("env TMPDIR=" + path("no-such-folder"),
                                       "forecast " + kExamples + "/data/airline.csv --lead 12");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Candidates chosen by the diagnosis"), std::string::npos) << r.output;
}

TEST_F(ForecastRuns, ByGroupsOfALongDataSetAreSeriesOfTheirOwn) {
  // Two stores in one long data set: the north's passengers as they are, the south's times 1.5.
  // Scaling a series scales the smoothing criterion's sums by a constant, so the south's
  // forecasts are the north's times 1.5; the north's are those of the plain series.
  std::ifstream all(kExamples + "/data/airline.csv");
  std::string line;
  std::getline(all, line);
  std::vector<std::string> lines;
  while (std::getline(all, line)) lines.push_back(line);
  std::ostringstream data;
  data << "store,date,sales\n";
  for (const char* store : {"north", "south"})
    for (const std::string& row : lines) {
      const size_t comma = row.find(',');
      const double value = std::stod(row.substr(comma + 1));
      data << store << "," << row.substr(0, comma) << ","
           << (std::string(store) == "south" ? value * 1.5 : value) << "\n";
    }
  const std::string list = kExamples + "/specs/smoothing_models.xml";
  const RunResult run = runTidemark("forecast " + write("long.csv", data.str()) +
                                    " --by store --select " + list + " --out " + path("by.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const RunResult plain = runTidemark("forecast " + kExamples + "/data/airline.csv --select " +
                                      list + " --out " + path("plain.csv"));
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  std::map<std::string, std::vector<double>> predict;
  for (const auto& row : rowsOf(path("by.csv")))
    predict[row.at("_NAME_")].push_back(std::stod(row.at("PREDICT")));
  std::vector<double> alone;
  for (const auto& row : rowsOf(path("plain.csv"))) alone.push_back(std::stod(row.at("PREDICT")));
  ASSERT_EQ(predict["north"].size(), 156u);
  ASSERT_EQ(predict["south"].size(), 156u);
  for (size_t t = 144; t < 156; ++t) {
    EXPECT_NEAR(predict["north"][t], alone[t], 1e-9 * alone[t]);
    EXPECT_NEAR(predict["south"][t], 1.5 * predict["north"][t], 1e-5 * alone[t]);
  }
  const RunResult noColumn =
      runTidemark("forecast " + path("long.csv") + " --by region --select " + list);
  EXPECT_EQ(noColumn.exitCode, 1);
  EXPECT_NE(noColumn.output.find("no column region"), std::string::npos);
}

// A group is named by its value of the --by column as the data set writes it: a date or a
// datetime as such, not as its day or second number (2019-06-01 was 21701).
TEST_F(ForecastRuns, ByGroupsAreNamedByTheirValuesAsTheDataSetWritesThem) {
  struct Case {
    const char* kind;
    std::vector<std::string> values;  // the two groups' values, as written and as named
  };
  const Case cases[] = {
      {"date", {"2019-06-01", "2020-03-15"}},
      {"datetime", {"2019-06-01T08:30:00", "2020-03-15T23:59:59"}},
      {"number", {"7", "12.5"}},
      {"text", {"north", "south"}},
  };
  const std::string list = kExamples + "/specs/smoothing_models.xml";
  for (const Case& c : cases) {
    std::ostringstream data;
    data << "launch,month,y\n";
    for (size_t g = 0; g < c.values.size(); ++g)
      for (int t = 0; t < 24; ++t)
        data << c.values[g] << "," << 2021 + t / 12 << "-" << std::setw(2) << std::setfill('0')
             << t % 12 + 1 << "-01," << 100 + 10 * g + t + (t * 7) % 5 << "\n";
    const RunResult run =
        runTidemark("forecast " + write("launch.csv", data.str()) +
                    " --by launch --date month --select " + list + " --out " + path("by.csv"));
    ASSERT_EQ(run.exitCode, 0) << c.kind << "\n" << run.output;
    std::vector<std::string> names;
    for (const auto& row : rowsOf(path("by.csv")))
      if (names.empty() || names.back() != row.at("_NAME_")) names.push_back(row.at("_NAME_"));
    EXPECT_EQ(names, c.values) << c.kind;
    for (const std::string& value : c.values)
      EXPECT_NE(run.output.find("Model selection for " + value + "\n"), std::string::npos)
          << c.kind << "\n"
          << run.output;
  }
}

// Run mode 4 forecasts the list's one UCM model with the values of an estimates file held: the
// variances of a run-mode-2 fit give its forecasts again, without a fallback to the default
// list; a larger level variance held instead widens the limits.
TEST_F(ForecastRuns, RunModeFourHoldsTheUcmVariancesOfAnEstimatesFile) {
  fs::copy_file(kExamples + "/specs/airline_ucm_bsm.xml", path("airline_ucm_bsm.xml"));
  const std::string list = write("bsm.xml", R"(<ModelSelection>
      <ModelSpec file="airline_ucm_bsm"/></ModelSelection>)");
  const std::string data = kExamples + "/data/airline.csv";
  const RunResult fitted =
      runTidemark("forecast " + data + " --select " + list + " --run-mode 2 --outest " +
                  path("est.csv") + " --out " + path("fit.csv"));
  ASSERT_EQ(fitted.exitCode, 0) << fitted.output;
  ASSERT_EQ(rowsOf(path("est.csv")).size(), 4u);
  const RunResult held =
      runTidemark("forecast " + data + " --select " + list + " --run-mode 4 --inest " +
                  path("est.csv") + " --out " + path("held.csv") + " --tables " + path("t4"));
  ASSERT_EQ(held.exitCode, 0) << held.output;
  EXPECT_EQ(held.output.find("WARNING"), std::string::npos) << held.output;
  EXPECT_EQ(rowsOf(path("t4/OUTLOG.csv")).size(), 0u);
  const auto info = rowsOf(path("t4/OUTMODELINFO.csv"));
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].at("_MODEL_"), "airline_ucm_bsm");
  // OUTEST has no rows when the values are held; the printed estimates show the held values.
  EXPECT_EQ(rowsOf(path("t4/OUTEST.csv")).size(), 0u);
  const auto given = rowsOf(path("est.csv"));
  for (const auto& row : given) {
    const std::string component = row.at("Component");
    const size_t at = held.output.find(" " + component + " ");
    ASSERT_NE(at, std::string::npos) << component << "\n" << held.output;
    const std::string line = held.output.substr(at, held.output.find('\n', at) - at);
    std::ostringstream shown;  // as the printed tables show a number: six significant digits
    shown << std::setprecision(6) << std::stod(row.at("Estimate"));
    EXPECT_NE(line.find(shown.str()), std::string::npos) << line;
  }
  const host::DataSet a = read(path("fit.csv")), b = read(path("held.csv"));
  for (const char* column : {"PREDICT", "STD"})
    for (size_t t = 144; t < 156; ++t)
      EXPECT_NEAR(b.find(column)->values[t], a.find(column)->values[t],
                  1e-6 * std::fabs(a.find(column)->values[t]))
          << column << t;

  // The level variance ten times larger: wider forecasts.
  std::string text = slurp(path("est.csv"));
  std::istringstream lines(text);
  std::ostringstream wider;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(",LEVEL,") != std::string::npos) {
      const size_t estimate = line.find(",0,0,") + 5;
      const size_t end = line.find(',', estimate);
      line = line.substr(0, estimate) +
             std::to_string(10 * std::stod(line.substr(estimate, end - estimate))) +
             line.substr(end);
    }
    wider << line << "\n";
  }
  write("wider.csv", wider.str());
  const RunResult widened =
      runTidemark("forecast " + data + " --select " + list + " --run-mode 4 --inest " +
                  path("wider.csv") + " --out " + path("wider_out.csv"));
  ASSERT_EQ(widened.exitCode, 0) << widened.output;
  const host::DataSet c = read(path("wider_out.csv"));
  EXPECT_GT(c.find("STD")->values[150], 1.5 * a.find("STD")->values[150]);

  // An estimates file without an Estimate column is refused in one sentence.
  write("bad.csv", "_MODEL_,Component\nairline_ucm_bsm,LEVEL\n");
  const RunResult bad = runTidemark("forecast " + data + " --select " + list +
                                    " --run-mode 4 --inest " + path("bad.csv"));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find("ERROR: "), std::string::npos) << bad.output;
}

// The CO2 series' local linear trend leaves two variances at 0, where the covariance of the
// estimates is singular: the forecast prints the engine's own warning, not the model object's
// bare "warning 4" beside or instead of it.
TEST_F(ForecastRuns, AnEngineWarningIsPrintedInItsOwnWords) {
  write("trend.xml",
        R"(<UCMSpec version="1" label="TREND"><Irregular/><Level/><Slope/></UCMSpec>)");
  write("trend_list.xml",
        R"(<ModelSelection><ModelSpec file="trend"/><Criterion name="RMSE"/></ModelSelection>)");
  // The log lynx trappings: the irregular and level variances lie on their bound 0 (the
  // maximum has only the slope variance away from 0), where the covariance of the estimates is
  // singular. (Three months, one observation after the diffuse start for three variances, are
  // refused as too few observations for the model.)
  const RunResult result = runTidemark("forecast " + kExamples + "/data/lynx_log.csv --select " +
                                       path("trend_list.xml"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: The covariance of the estimates of the model of "
                               "logtrappings is rank deficient"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("issued warning"), std::string::npos) << result.output;
}

TEST_F(ForecastRuns, CriterionWordsAreTheStatisticKeywordsInAnyCase) {
  const std::string list = write("criterion.xml", R"(<ModelSelection><ModelSpec file="simple"/>
      <ModelSpec file="linear"/></ModelSelection>)");
  const std::string data = kExamples + "/data/airline.csv";
  struct Case {
    const char* word;
    int exitCode;
  };
  // The keyword spelt as the specifications spell it, in either case; the form without the
  // underscore is no statistic.
  const Case cases[] = {{"ADJ_RSQ", 0}, {"adj_rsq", 0}, {"MdAPE", 0}, {"ADJRSQ", 1}};
  for (const Case& c : cases) {
    const RunResult run =
        runTidemark("forecast " + data + " --select " + list + " --criterion " + c.word);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.word << run.output;
    if (c.exitCode != 0) {
      EXPECT_NE(run.output.find(c.word), std::string::npos) << run.output;
    }
  }
}

TEST_F(ForecastRuns, BadInputEndsInOneSentence) {
  write("cycle_a.xml", R"(<ModelSelection><ModelSpec file="cycle_b"/></ModelSelection>)");
  write("cycle_b.xml", R"(<ModelSelection><ModelSpec file="cycle_a"/></ModelSelection>)");
  write("strange.xml", R"(<Strange/>)");
  const std::string data = kExamples + "/data/airline.csv";
  struct Case {
    std::string list;
    std::string extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"(<ModelSelection><ModelSpec file="nowhere"/></ModelSelection>)", "",
       "its member nowhere has no document nowhere.xml"},
      {R"(<ModelSelection><ModelSpec file="cycle_a"/></ModelSelection>)", "", "cannot be used"},
      {R"(<ModelSelection><ModelSpec file="strange"/></ModelSelection>)", "",
       "its member strange is not a model specification"},
      {R"(<ModelSelection><ModelSpec file="../airline"/></ModelSelection>)", "", "cannot be used"},
      {R"(<ESMSpec/>)", "", "not a selection list"},
      {R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", "--var nothing",
       "nothing"},
      {R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)", "--criterion WORST",
       "WORST"},
      // A list that selects nothing forecasts nothing: a failure, not an empty success.
      {R"(<ModelSelection></ModelSelection>)", "",
       "no model could be fitted to the series passengers"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string list = write("list" + std::to_string(i) + ".xml", cases[i].list);
    const RunResult run =
        runTidemark("forecast " + data + " --select " + list + " " + cases[i].extra);
    EXPECT_EQ(run.exitCode, 1) << i << run.output;
    EXPECT_NE(run.output.find("ERROR: "), std::string::npos) << i << run.output;
    EXPECT_NE(run.output.find(cases[i].message), std::string::npos) << i << run.output;
  }
  // A holdout as long as the series: the models are compared over the fit span instead.
  const std::string plain =
      write("plain.xml", R"(<ModelSelection><ModelSpec file="simple"/></ModelSelection>)");
  const RunResult longHoldout =
      runTidemark("forecast " + data + " --select " + plain + " --holdout 144");
  EXPECT_EQ(longHoldout.exitCode, 0) << longHoldout.output;
  EXPECT_NE(longHoldout.output.find("observations leaves none to fit"), std::string::npos);
  const RunResult missingList = runTidemark("forecast " + data + " --select " + path("absent.xml"));
  EXPECT_EQ(missingList.exitCode, 1);
  // Data that hold no series say why: the separator the file seems to use instead of the
  // comma, or the first row of a column of numbers that holds a text, with that text.
  const struct {
    std::string data;
    std::string extra;
    std::string message;
  } dataCases[] = {
      {"date;y\n2020-01-01;1\n2020-02-01;2\n", "", "seems to use ';' between its fields"},
      {"date\ty\n2020-01-01\t1\n2020-02-01\t2\n", "--var y", "seems to use tabs"},
      {"date,y\n2020-01-01,1\n2020-02-01,.\n2020-03-01,2x\n", "",
       "the column y is not numeric, as its row 3 holds \"2x\""},
      {"date,y\n2020-01-01,1\n2020-02-01,.\n2020-03-01,2x\n", "--var y", "its row 3 holds \"2x\""},
  };
  for (const auto& c : dataCases) {
    const RunResult run =
        runTidemark("forecast " + write("hint.csv", c.data) + " --select " + plain + " " + c.extra);
    EXPECT_EQ(run.exitCode, 1) << c.data << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.data << run.output;
  }
  // A series whose every value is missing has no forecast either.
  const RunResult allMissing = runTidemark(
      "forecast " + write("missing.csv", "date,y\n2020-01-01,.\n2020-02-01,.\n2020-03-01,.\n") +
      " --select " + kExamples + "/specs/smoothing_models.xml");
  EXPECT_EQ(allMissing.exitCode, 1) << allMissing.output;
  EXPECT_NE(allMissing.output.find("ERROR: no model could be fitted to the series y"),
            std::string::npos)
      << allMissing.output;
}

// The spare parts are intermittent: with two empty months after the last one (December 2014)
// the series runs to the end of its dates, and the four forecasts follow February 2015 instead
// of filling the empty months. The demands are the same either way, and the interval forecast
// (the larger of the smoothed interval and the open one since the last demand, October 2014:
// three months, five with the empty ones) stays the smoothed one, so the forecasts are those of
// the series without the empty months.
TEST_F(ForecastRuns, AnIntermittentSeriesIsForecastAfterItsEmptyLastMonths) {
  std::string data = slurp(kExamples + "/data/spare_parts.csv");
  if (!data.empty() && data.back() != '\n') data += '\n';
  const std::string longer = write("longer.csv", data + "2015-01,\n2015-02,\n");
  const std::string list = kExamples + "/specs/intermittent_models.xml";
  for (const auto& [file, out] : {std::pair{kExamples + "/data/spare_parts.csv", "plain.csv"},
                                  std::pair{longer, "longer_out.csv"}}) {
    const RunResult run =
        runTidemark("forecast " + file + " --select " + list + " --lead 4 --out " + path(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  const auto plain = rowsOf(path("plain.csv"));
  const auto longerRows = rowsOf(path("longer_out.csv"));
  ASSERT_EQ(plain.size(), 180u + 4u);
  ASSERT_EQ(longerRows.size(), 182u + 4u);
  EXPECT_EQ(plain[180].at("DATE"), "2015-01-01");
  EXPECT_EQ(longerRows[182].at("DATE"), "2015-03-01");
  EXPECT_EQ(longerRows.back().at("DATE"), "2015-06-01");
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(longerRows[182 + k].at("ACTUAL"), ".");
    EXPECT_EQ(longerRows[182 + k].at("PREDICT"), plain[180 + k].at("PREDICT")) << k;
    EXPECT_EQ(longerRows[182 + k].at("UPPER"), plain[180 + k].at("UPPER")) << k;
  }
}

// The ERROR column of --out is the actual less the predicted value, row by row, for an
// intermittent-demand model as for any other (not a running balance of the forecasts).
TEST_F(ForecastRuns, IntermittentErrorsAreActualLessPredicted) {
  const RunResult run =
      runTidemark("forecast " + kExamples + "/data/spare_parts.csv --select " + kExamples +
                  "/specs/intermittent_models.xml --out " + path("out.csv"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const host::DataSet out = read(path("out.csv"));
  const host::DataColumn* actual = out.find("ACTUAL");
  const host::DataColumn* predicted = out.find("PREDICT");
  const host::DataColumn* error = out.find("ERROR");
  ASSERT_TRUE(actual != nullptr && predicted != nullptr && error != nullptr);
  int checked = 0;
  for (int64_t r = 0; r < out.rowCount; ++r) {
    const double y = actual->values[r], p = predicted->values[r];
    if (rtIsMissing(y) || rtIsMissing(p)) {
      EXPECT_TRUE(rtIsMissing(error->values[r])) << r;
      continue;
    }
    EXPECT_NEAR(error->values[r], y - p, 1e-9 * (1 + std::fabs(y))) << r;
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

// Without a selection list each series is diagnosed by itself; the tables of --tables hold
// the rows of every series, not only the last one's.
TEST_F(ForecastRuns, TablesOfSeveralDiagnosedSeriesKeepEverySeries) {
  std::ifstream in(kExamples + "/data/airline.csv");
  std::string line, data;
  for (int row = 0; std::getline(in, line); ++row) {
    const size_t comma = line.find(',');
    data +=
        line + "," +
        (row == 0 ? std::string("half") : std::to_string(std::stoi(line.substr(comma + 1)) / 2)) +
        "\n";
  }
  const RunResult run =
      runTidemark("forecast " + write("two.csv", data) + " --tables " + path("tables"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* table : {"OUTSTAT", "OUTSUM", "OUTMODELINFO"}) {
    std::vector<std::string> names;
    for (const auto& row : rowsOf(path("tables") + "/" + table + ".csv"))
      if (names.empty() || names.back() != row.at("_NAME_")) names.push_back(row.at("_NAME_"));
    EXPECT_EQ(names, (std::vector<std::string>{"passengers", "half"})) << table;
  }
}

}  // namespace

namespace {

// The model the table of `output` marks as selected for `series`; empty when none is.
std::string selectedModel(const std::string& output, const std::string& series) {
  std::istringstream in(output);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("Model selection for ", 0) == 0) {
      inTable = line == "Model selection for " + series;
      continue;
    }
    if (inTable && line.size() > 4 && line.compare(line.size() - 4, 4, " YES") == 0)
      return line.substr(0, line.find(' '));
  }
  return {};
}

// Columns of examples/data whose candidates include a constant mean twice, as an ARIMA model
// and as a level without variance: the two fit the same model, and their criteria differ in
// the last bits only (by about 1e-15 of them), which bits depending on the data's units. The
// choice between them once followed those bits, so the series times 1e-3 or 1e3 chose the other
// model (the older children of the Swiss labour data: the UCM at c = 1, the ARIMA model at both
// other scales). Now such values tie in every unit, and the forecasts follow the scaling law.
TEST_F(ForecastCommandTest, ATieOfOneModelFittedTwiceIsDecidedAlikeInEveryUnit) {
  const struct {
    const char* file;
    const char* column;
  } cases[] = {{"swisslabor.csv", "oldkids"},
               {"farm_frontier.csv", "logoutput"},
               {"psid1976.csv", "meducation"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const auto rows = rowsOf(kExamples + "/data/" + k.file);
    ASSERT_GT(rows.size(), 20u);
    std::string plainModel;
    std::vector<double> plainForecasts;
    for (const double c : {1.0, 1e-3, 1e3}) {
      SCOPED_TRACE(c);
      std::ostringstream csv;
      csv.precision(17);
      csv << k.column << "\n";
      for (const auto& r : rows) csv << std::stod(r.at(k.column)) * c << "\n";
      const std::string tag = std::string(k.column) + "_" + std::to_string(c);
      const std::string data = write(tag + ".csv", csv.str());
      const std::string out = path(tag + "_for.csv");
      const RunResult run = runTidemark("forecast " + data + " --out " + out + " --quiet");
      ASSERT_EQ(run.exitCode, 0) << run.output;
      const std::string model = selectedModel(run.output, k.column);
      ASSERT_FALSE(model.empty()) << run.output;
      std::vector<double> forecasts;
      for (const auto& r : rowsOf(out))
        for (const char* column : {"PREDICT", "LOWER", "UPPER"})
          if (r.count(column) != 0 && r.at(column) != ".")
            forecasts.push_back(std::stod(r.at(column)) / c);
      ASSERT_FALSE(forecasts.empty());
      if (c == 1.0) {
        plainModel = model;
        plainForecasts = forecasts;
        continue;
      }
      EXPECT_EQ(model, plainModel);
      ASSERT_EQ(forecasts.size(), plainForecasts.size());
      for (size_t i = 0; i < forecasts.size(); ++i)
        EXPECT_NEAR(forecasts[i], plainForecasts[i], 1e-9 * std::fabs(plainForecasts[i])) << i;
    }
  }
}

}  // namespace
