// `tidemark diagnose` and the ARIMA families as a user runs them: the log airline series gets
// the airline model, driver deaths with the seat-belt law get the law in the regression with
// ARIMA errors, and every written ARIMAXSpec fits with `tidemark fit` to the statistic the
// diagnosis reported for its family.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

using DiagnoseArimaTest = FitCommandTest;

std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string{};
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
  const std::string reported = firstMatch(diagnosed.output, R"(\nARIMA +\S+ +\S+ +(\S+))");
  ASSERT_FALSE(reported.empty()) << diagnosed.output;
  EXPECT_EQ(firstMatch(fit.output, R"(\nRMSE +(\S+))"), reported) << fit.output;
}

TEST_F(DiagnoseArimaTest, SeatBeltLawEntersTheRegressionWithArimaErrors) {
  const std::string specs = path("specs");
  const std::string data = kExamples + "/data/ukdriverdeaths.csv";
  const RunResult diagnosed =
      runTidemark("diagnose " + data + " --var deaths --input law --specs " + specs);
  ASSERT_EQ(diagnosed.exitCode, 0) << diagnosed.output;
  EXPECT_NE(diagnosed.output.find("REGARInputSelect"), std::string::npos) << diagnosed.output;
  EXPECT_TRUE(std::regex_search(diagnosed.output, std::regex(R"(\ndeaths +OK +law +\S+ +YES)")))
      << diagnosed.output;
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
    std::string row = "\n";
    row.append(w.family).append(R"( +\S+ +\S+ +(\S+))");
    const std::string reported = firstMatch(diagnosed.output, row);
    ASSERT_FALSE(reported.empty()) << diagnosed.output;
    EXPECT_EQ(firstMatch(fit.output, R"(\nRMSE +(\S+))"), reported) << fit.output;
  }
}

}  // namespace
