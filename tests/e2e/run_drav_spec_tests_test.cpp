// PROC DRAV's endogeneity and over-identification tests (the ENDOTEST and OVERID response
// options) through `tidemark run`: each test's row of the Test Results table against the scipy
// computation of run_drav_spec_tests_reference.py (the Wald statistic of the least-squares
// residual's coefficient in the tested equation fitted alone; the likelihood ratio of the two
// correlated equations fitted with and without the instrument, also when the model has a third
// equation outside the test), and the messages of requests that cannot be tested.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravSpecTestsTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& data, const std::string& body) {
    return runTidemark("run " +
                       write("p.tm", "libname ex '" + kExamples + "/data';\nproc drav data=ex." +
                                         data + ";\n" + body + "run;\n"));
  }
  RunResult runExample(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    return runTidemark("run " + write(file, body));
  }
};

// Every row of every Test Results table, as cells split at blanks (the Test column's words
// first).
std::vector<std::vector<std::string>> testRows(const std::string& output) {
  std::vector<std::vector<std::string>> rows;
  for (size_t at = output.find("Test Results"); at != std::string::npos;
       at = output.find("Test Results", at + 1)) {
    std::istringstream lines(output.substr(at));
    std::string line;
    while (std::getline(lines, line) && line.rfind("--", 0) != 0) continue;
    // The rows end at a blank line or at the log line that follows the table.
    while (std::getline(lines, line) && !line.empty() && line.find(": ") == std::string::npos) {
      std::istringstream cells(line);
      std::vector<std::string> row;
      for (std::string cell; cells >> cell;) row.push_back(cell);
      rows.push_back(row);
    }
  }
  return rows;
}

struct ExpectedTest {
  const char* test;  // the first word of the Test column
  const char* type;
  double statistic;  // scipy, shown to two decimals
  double pValue;     // scipy, shown to four decimals
  const char* label;
};

void expectTests(const std::string& output, const std::vector<ExpectedTest>& expected) {
  const auto rows = testRows(output);
  ASSERT_EQ(rows.size(), expected.size()) << output;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExpectedTest& e = expected[i];
    ASSERT_GE(rows[i].size(), 6u) << output;
    EXPECT_EQ(rows[i][0], e.test) << i;
    EXPECT_EQ(rows[i][1], "Test") << i;
    EXPECT_EQ(rows[i][2], e.type) << i;
    EXPECT_NEAR(std::stod(rows[i][3]), e.statistic, 0.0051) << e.test;
    EXPECT_NEAR(std::stod(rows[i][4]), e.pValue, 0.000051) << e.test;
    EXPECT_EQ(rows[i][5], e.label) << i;
  }
}

const char kWageModel[] = "  model education = experience expersq nwifeinc age;\n";

// The example program: the wage equation with education endogenous, the residual's Wald test,
// then the likelihood ratio of the other family income as a regressor of the wage; both after
// the main fit's tables.
TEST_F(RunDravSpecTestsTest, BothTestsMatchTheScipyComputation) {
  const RunResult result = runExample("psid1976_lwage_endogeneity.tm");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectTests(result.output,
              {{"Endogeneity", "Wald", 2.86853337, 0.09032715, "RESID.LWAGE.EDUCATION"},
               {"Overid", "L.R.", 0.07046597, 0.79065954, "LWAGE.NWIFEINC"}});
  EXPECT_LT(result.output.find("Parameter Estimates"), result.output.find("Test Results"));
  // The main fit's estimates are listed once: the test fits write their test results only.
  EXPECT_EQ(result.output.find("Parameter Estimates"), result.output.rfind("Parameter Estimates"));
}

// Two BY groups: the tests' parameters are added and removed in each group, so the second
// group's tests see the model the first one saw.
TEST_F(RunDravSpecTestsTest, EachByGroupIsTested) {
  const RunResult result = run("psid1976",
                               "  by participation notsorted;\n"
                               "  model hwage = heducation hage / endotest(heducation) "
                               "overid(heducation.feducation);\n"
                               "  model heducation = hage meducation feducation;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  expectTests(result.output,
              {{"Endogeneity", "Wald", 0.20899298, 0.64755784, "RESID.HWAGE.HEDUCATION"},
               {"Overid", "L.R.", 0.21660039, 0.64164255, "HWAGE.FEDUCATION"},
               {"Endogeneity", "Wald", 2.46526968, 0.11638773, "RESID.HWAGE.HEDUCATION"},
               {"Overid", "L.R.", 1.05804790, 0.30366084, "HWAGE.FEDUCATION"}});
}

// Equations outside the test (correlated with the others) stay out of the over-identification
// test's fits: the likelihood ratio is the one of the tested equation and its instrumented
// endogenous responses' equations fitted jointly with and without the instruments, not the one
// of the whole model refitted (scipy: the three-equation model gives 1.4487, p = 0.2287; the
// four-equation one 0.0913, p = 0.9554). A pair takes the bivariate kernels, three equations
// of four the multivariate ones.
TEST_F(RunDravSpecTestsTest, OverIdFitsItsSubModelOnly) {
  struct Case {
    const char* models;
    ExpectedTest expected;
  };
  const Case cases[] = {
      {"  model hwage = heducation hage / overid(heducation.feducation);\n"
       "  model heducation = hage meducation feducation;\n"
       "  model education = age meducation;\n",
       {"Overid", "L.R.", 1.10486795, 0.29320027, "HWAGE.FEDUCATION"}},
      {"  model hwage = heducation education hage / "
       "overid(heducation.feducation education.meducation);\n"
       "  model heducation = hage meducation feducation;\n"
       "  model education = age meducation;\n"
       "  model wage = age experience;\n",
       {"Overid", "L.R.", 0.10644160, 0.94817063, "HWAGE.FEDUCATION"}},
  };
  for (const Case& c : cases) {
    const RunResult result = run("psid1976", c.models);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    expectTests(result.output, {c.expected});
  }
}

// A request that cannot be tested is dropped after its message; the main model still runs.
TEST_F(RunDravSpecTestsTest, UntestableRequestsAreDroppedWithTheirMessage) {
  struct Case {
    const char* wage;       // the wage MODEL statement
    const char* education;  // the education MODEL statement
    const char* message;
  };
  const Case cases[] = {
      {"lwage = education experience expersq / endotest(experience)", kWageModel,
       "The ENDOTEST variable experience is not a response of the model."},
      {"lwage = experience expersq / endotest(education)", kWageModel,
       "The endogenous variable education is not a regressor of the tested equation."},
      {"lwage = education experience expersq / endotest(education)",
       "  model education = experience expersq;\n",
       "Every regressor of the equation of education is also a regressor of lwage"},
      {"lwage = education experience expersq / overid(education.experience)", kWageModel,
       "The instrument experience is a regressor of the tested equation lwage"},
      {"lwage = education experience expersq / overid(wage.nwifeinc)", kWageModel,
       "The OVERID name wage.nwifeinc does not start with a response of the model."},
      {"lwage = education experience expersq / overid(education.youngkids)", kWageModel,
       "The OVERID name education.youngkids must pair"},
      {"lwage = experience expersq / overid(education.nwifeinc)", kWageModel,
       "The OVERID name education.nwifeinc must pair"},
  };
  for (const Case& c : cases) {
    const RunResult result =
        run("psid1976_lwage", std::string("  model ") + c.wage + ";\n" + c.education);
    EXPECT_EQ(result.exitCode, 0) << c.wage << result.output;
    EXPECT_NE(result.output.find(std::string("WARNING: ") + c.message), std::string::npos)
        << c.wage << result.output;
    EXPECT_NE(result.output.find("WARNING: The specification test of lwage is not done."),
              std::string::npos)
        << c.wage;
    EXPECT_NE(result.output.find("Parameter Estimates"), std::string::npos) << c.wage;
    EXPECT_EQ(result.output.find("Test Results"), std::string::npos) << c.wage;
  }
}

// The tests' fits leave out the step's TEST statements, and say so; the main fit keeps them.
TEST_F(RunDravSpecTestsTest, TestStatementsStayWithTheMainFit) {
  const RunResult result =
      run("psid1976_lwage",
          std::string("  model lwage = education experience expersq / endotest(education);\n") +
              kWageModel + "  test lwage.expersq = 0;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: RESTRICT, BOUNDS and TEST statements are not used by "
                               "the fits of the endogeneity test."),
            std::string::npos)
      << result.output;
  const auto rows = testRows(result.output);
  ASSERT_EQ(rows.size(), 2u) << result.output;
  EXPECT_EQ(rows[1][0], "Endogeneity");
  EXPECT_NEAR(std::stod(rows[1][3]), 2.86853337, 0.0051);
}

// A second ENDOTEST or OVERID list for one response, in the same MODEL statement or in an
// ENDOGENOUS statement beside it, stops the step with one sentence that names the response: the
// second list would otherwise replace the first unseen. The run ends with a nonzero exit and
// no estimates.
TEST_F(RunDravSpecTestsTest, ASecondTestListForAResponseStopsTheStep) {
  struct Case {
    const char* statements;
    const char* message;
  };
  const Case cases[] = {
      {"  model lwage = education experience expersq / endotest(education) endotest(nwifeinc);\n",
       "ERROR: ENDOTEST is given more than once for lwage"},
      {"  model lwage = education experience expersq / overid(education.nwifeinc)"
       " overid(education.age);\n",
       "ERROR: OVERID is given more than once for lwage"},
      {"  model lwage = education experience expersq / endotest(education);\n"
       "  endogenous lwage ~ endotest(education);\n",
       "ERROR: ENDOTEST is given more than once for lwage"},
  };
  for (const Case& c : cases) {
    const RunResult result = run("psid1976_lwage", std::string(c.statements) + kWageModel);
    EXPECT_NE(result.exitCode, 0) << c.statements << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << result.output;
    EXPECT_NE(result.output.find("the PROC DRAV step ended with status 4"), std::string::npos)
        << c.statements << result.output;
    EXPECT_EQ(result.output.find("Parameter Estimates"), std::string::npos) << c.statements;
  }
  // The same requests given once each run their tests.
  const RunResult once =
      run("psid1976_lwage",
          std::string("  model lwage = education experience expersq / endotest(education);\n") +
              kWageModel + "  endogenous lwage ~ overid(education.nwifeinc);\n");
  ASSERT_EQ(once.exitCode, 0) << once.output;
  const auto rows = testRows(once.output);
  ASSERT_EQ(rows.size(), 2u) << once.output;
  EXPECT_EQ(rows[0][0], "Endogeneity");
  EXPECT_EQ(rows[1][0], "Overid");
}

}  // namespace
