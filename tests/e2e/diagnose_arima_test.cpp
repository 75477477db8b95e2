// `tidemark diagnose` and the ARIMA families as a user runs them: the log airline series gets
// the airline model, driver deaths with the seat-belt law get the law in the regression with
// ARIMA errors, and every written ARIMAXSpec fits with `tidemark fit` to the statistic the
// diagnosis reported for its family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"

namespace {

using DiagnoseArimaTest = FitCommandTest;

// The whitespace-separated fields of the first line that starts with `prefix` followed by at
// least two blanks (a table row whose first column is `prefix`), after that column.
std::vector<std::string> rowAfter(const std::string& output, const std::string& prefix) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(prefix + "  ", 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    std::vector<std::string> out;
    for (std::string field; fields >> field;) out.push_back(field);
    return out;
  }
  return {};
}

// The field at `index` of that row, or empty.
std::string fieldOf(const std::string& output, const std::string& prefix, size_t index) {
  const std::vector<std::string> row = rowAfter(output, prefix);
  return index < row.size() ? row[index] : std::string{};
}

std::string readText(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DiagnoseArimaTest, AirlineGetsTheAirlineModel) {
  // Box and Jenkins' model of log passengers: (0,1,1)(0,1,1)12 without a constant.
  const std::string specs = path("specs");
  const std::string data = kExamples + "/data/airline.csv";
  const RunResult diagnosed = runTidemark("diagnose " + data + " --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  // ARIMASpec: LOG, no constant, p d q P D Q = 0 1 1 0 1 1.
  EXPECT_NE(diagnosed.output.find("OK      LOG        NO        RMSE            0  1  1  0  1  1"),
            std::string::npos)
      << diagnosed.output;
  const std::string spec = readText(specs + "/passengers_arima.xml");
  EXPECT_NE(spec.find("<Transformation transform=\"LOG\""), std::string::npos) << spec;
  EXPECT_NE(spec.find("<DifferenceOrder index=\"1\" value=\"12\"/>"), std::string::npos) << spec;
  EXPECT_EQ(spec.find("type=\"AR\""), std::string::npos) << spec;
  const RunResult fit = runTidemark("fit " + specs + "/passengers_arima.xml " + data);
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  const std::string reported = fieldOf(diagnosed.output, "ARIMA", 2);
  ASSERT_FALSE(reported.empty()) << diagnosed.output;
  EXPECT_EQ(fieldOf(fit.output, "RMSE", 0), reported) << fit.output;
}

TEST_F(DiagnoseArimaTest, SeatBeltLawEntersTheRegressionWithArimaErrors) {
  const std::string specs = path("specs");
  const std::string data = kExamples + "/data/ukdriverdeaths.csv";
  const RunResult diagnosed =
      runTidemark("diagnose " + data + " --var deaths --input law --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  // Both ARIMA families print their final specs besides their selection tables.
  for (const char* table : {"REGARInputSelect", "FinalARIMASpec", "FinalREGARSpec"})
    EXPECT_NE(diagnosed.output.find(std::string("\n") + table + "\n"), std::string::npos)
        << table << "\n"
        << diagnosed.output;
  // REGARInputSelect: series, status, variable, transform, selected.
  const std::vector<std::string> law =
      rowAfter(diagnosed.output.substr(diagnosed.output.find("REGARInputSelect")), "deaths");
  ASSERT_GE(law.size(), 4u) << diagnosed.output;
  EXPECT_EQ(law[1], "law");
  EXPECT_EQ(law[3], "YES");
  const std::string spec = readText(specs + "/deaths_arimax.xml");
  EXPECT_NE(spec.find("<TFSpec index=\"0\" symbol=\"law\">"), std::string::npos) << spec;
  const struct {
    const char* file;
    const char* family;
  } written[] = {{"deaths_arimax.xml", "ARIMA with regressors"}, {"deaths_arima.xml", "ARIMA"}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.file);
    const RunResult fit =
        runTidemark("fit " + specs + "/" + w.file + " " + data + " --var deaths --input law");
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    const std::string reported = fieldOf(diagnosed.output, w.family, 2);
    ASSERT_FALSE(reported.empty()) << diagnosed.output;
    EXPECT_EQ(fieldOf(fit.output, "RMSE", 0), reported) << fit.output;
  }
}

// The ARIMASpec row of the output: the fields after the series name (status, transform,
// constant, criterion, p, d, q, P, D, Q, ...).
std::vector<std::string> arimaSpecRow(const std::string& output, const std::string& series) {
  for (size_t table = output.find("\nARIMASpec\n"); table != std::string::npos;
       table = output.find("\nARIMASpec\n", table + 1)) {
    const size_t end = output.find("\n\n", output.find("\nseries ", table) + 1);
    std::vector<std::string> row = rowAfter(output.substr(table, end - table), series);
    if (!row.empty()) return row;
  }
  return {};
}

// A stationary AR(1) around a mean of 100 is modelled in levels with a constant, however far
// the mean lies from 0; a random walk at the same level keeps its difference. (The zero-mean
// Dickey-Fuller regression cannot reject a root for a series far from 0, so its vote alone
// used to difference every such series.)
TEST_F(DiagnoseArimaTest, StationarySeriesWithAMeanStayUndifferenced) {
  std::mt19937_64 rng(20261229);
  std::normal_distribution<double> normal;
  std::string text = "y,walk\n";
  double x = 0.0, walk = 100.0;
  for (int t = 0; t < 1000; ++t) {
    x = 0.6 * x + normal(rng);
    walk += normal(rng);
    text += std::to_string(100.0 + x) + "," + std::to_string(walk) + "\n";
  }
  const std::string data = write("levels.csv", text);
  const RunResult diagnosed = runTidemark("diagnose " + data);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  const std::vector<std::string> stationary = arimaSpecRow(diagnosed.output, "y");
  ASSERT_GE(stationary.size(), 7u) << diagnosed.output;
  EXPECT_EQ(stationary[5], "0") << diagnosed.output;    // d
  EXPECT_EQ(stationary[2], "YES") << diagnosed.output;  // the constant: the mean
  // And as an AR(1), not as the MA(1) that an order table without a long autoregression took.
  EXPECT_EQ(stationary[4], "1") << diagnosed.output;  // p
  EXPECT_EQ(stationary[6], "0") << diagnosed.output;  // q
  const std::vector<std::string> walked = arimaSpecRow(diagnosed.output, "walk");
  ASSERT_GE(walked.size(), 7u) << diagnosed.output;
  EXPECT_EQ(walked[5], "1") << diagnosed.output;
}

}  // namespace

// A random walk with drift 5 is differenced once and keeps the drift as its constant; its
// integral is differenced twice. (Without a constant the double-root regression lets the lagged
// difference carry the drift, so its zero-mean vote kept a second root for every drifting walk.)
TEST_F(DiagnoseArimaTest, DriftingWalkIsDifferencedOnce) {
  uint64_t state = 20261229;
  std::string text = "drift,integrated\n";
  double drift = 0.0, walk = 0.0, integrated = 0.0;
  for (int t = 0; t < 200; ++t) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u =
        (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * std::sqrt(12.0);
    drift += 5.0 + u;
    walk += u;
    integrated += walk;
    text += std::to_string(drift) + "," + std::to_string(integrated) + "\n";
  }
  const std::string data = write("drift.csv", text);
  const RunResult diagnosed = runTidemark("diagnose " + data);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  const std::vector<std::string> once = arimaSpecRow(diagnosed.output, "drift");
  ASSERT_GE(once.size(), 7u) << diagnosed.output;
  EXPECT_EQ(once[5], "1") << diagnosed.output;    // d
  EXPECT_EQ(once[2], "YES") << diagnosed.output;  // the drift
  const std::vector<std::string> twice = arimaSpecRow(diagnosed.output, "integrated");
  ASSERT_GE(twice.size(), 7u) << diagnosed.output;
  EXPECT_EQ(twice[5], "2") << diagnosed.output;
}
