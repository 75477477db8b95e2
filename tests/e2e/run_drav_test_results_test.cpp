// PROC DRAV's TEST statements through `tidemark run`: each fit ends with the Test Results table,
// one row per requested statistic, against the R computation of
// run_drav_test_results_reference.R (Wald from the inverse observed information of the full
// fit, likelihood ratio from the full and restricted fits, Lagrange multiplier from the full
// model's score and observed information at the restricted fit).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravTestResultsTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
};

// The rows of the Test Results table as cells split at blanks (Test, Type, Statistic,
// ProbChiSq, then the label's words).
std::vector<std::vector<std::string>> testResultRows(const std::string& output) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = output.find("Test Results");
  if (at == std::string::npos) return rows;
  std::istringstream lines(output.substr(at));
  std::string line;
  while (std::getline(lines, line) && line.rfind("--", 0) != 0) continue;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    for (std::string cell; cells >> cell;) row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

struct ExpectedRow {
  const char* test;
  const char* type;
  double statistic;  // R, shown to two decimals
  double pValue;     // R, shown to four decimals; below 1e-4 shown as "<.0001"
};

void expectRows(const std::string& output, const std::vector<ExpectedRow>& expected) {
  const auto rows = testResultRows(output);
  ASSERT_EQ(rows.size(), expected.size()) << output;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExpectedRow& e = expected[i];
    ASSERT_GE(rows[i].size(), 4u) << output;
    EXPECT_EQ(rows[i][0], e.test) << i;
    EXPECT_EQ(rows[i][1], e.type) << i;
    EXPECT_NEAR(std::stod(rows[i][2]), e.statistic, 0.0051) << e.test << " " << e.type;
    if (e.pValue < 1e-4)
      EXPECT_EQ(rows[i][3], "<.0001") << e.test << " " << e.type;
    else
      EXPECT_NEAR(std::stod(rows[i][3]), e.pValue, 0.000051) << e.test << " " << e.type;
  }
}

// A probit of participation on swisslabor with three TEST statements: two joint tests asking
// for all three statistics (the first with a text label, which names it) and a Wald test of a
// nonzero value. The restricted fits run on the parameters the kernels read: each one's
// likelihood ratio and Lagrange multiplier agree with R's restricted glm fits.
TEST_F(RunDravTestResultsTest, ProbitTestsMatchTheRComputation) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.swisslabor;\n  class foreign;\n"
                       "  model participation = income age education youngkids oldkids foreign "
                       "/ discrete;\n"
                       "  test 'kids' youngkids = 0, oldkids = 0 / all;\n"
                       "  test education = 0, oldkids = 0 / all;\n"
                       "  test education = 0.1;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("did not converge"), std::string::npos) << result.output;
  expectRows(result.output, {{"kids", "Wald", 67.43118797, 2.28e-15},
                             {"kids", "L.R.", 74.15575977, 7.89e-17},
                             {"kids", "L.M.", 69.68907861, 7.37e-16},
                             {"Test1", "Wald", 1.5139019469, 0.4690945304},
                             {"Test1", "L.R.", 1.5171627859, 0.4683303327},
                             {"Test1", "L.M.", 1.5146175459, 0.4689267187},
                             {"Test2", "Wald", 20.58032433, 5.72e-06}});
  // The restrictions' text is the Label column; the table comes after the estimates.
  const auto rows = testResultRows(result.output);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[6].back(), "0.1") << result.output;
  EXPECT_LT(result.output.find("Parameter Estimates"), result.output.find("Test Results"));
}

// The sample-selection path: the test of no correlation between the selection and outcome
// errors. Its restricted fit separates into the participation probit and the least-squares fit
// of the working women's wages.
TEST_F(RunDravTestResultsTest, SampleSelectionTestOfRhoMatchesTheRComputation) {
  const RunResult result = runTidemark(
      "run " +
      program("proc drav data=ex.psid1976_lwage method=nra;\n"
              "  model participation = nwifeinc education experience expersq age youngkids "
              "oldkids / discrete;\n"
              "  model lwage = education experience expersq / select(participation='yes');\n"
              "  test _Rho = 0 / all;\n  nloptions gconv=1e-14 absgconv=1e-9;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectRows(result.output, {{"Test0", "Wald", 0.03272621227, 0.85644302661},
                             {"Test0", "L.R.", 0.03216796026, 0.85765952299},
                             {"Test0", "L.M.", 0.03272364566, 0.85644859494}});
}

// Without TEST statements there is no table.
TEST_F(RunDravTestResultsTest, NoTestNoTable) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.swisslabor;\n"
                                   "  model participation = income age / discrete;\nrun;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("Test Results"), std::string::npos);
}

}  // namespace
