// PROC DRAV through `tidemark run`: the example programs' statements are read, their effects
// parsed and built, and the step ends with its note (estimation is not part of the procedure
// yet); bad statements, effects and options end the step with their message, the run with exit
// status 1, and the next step still runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
};

// Each example program reads its statements, builds its effects and ends with the note. The
// effect counts are the programs' items counted by hand (a|b is a, b and a*b); the constructed
// effects are one record per spline and one per polynomial term (a polynomial of degree 2 in one
// variable has the terms x and x^2).
TEST_F(RunDravTest, TheExampleProgramsRunToTheirNote) {
  struct Case {
    const char* file;
    const char* counts;
  } const cases[] = {
      {"affairs_tobit.tm", "hold 8 effects; the EFFECT statements give 1 constructed"},
      {"psid1976_selection.tm", "hold 11 effects; the EFFECT statements give 2 constructed"},
      {"swisslabor_probit.tm", "hold 8 effects; the EFFECT statements give 1 constructed"},
  };
  for (const Case& c : cases) {
    std::ifstream in(kExamples + "/programs/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    ASSERT_NE(body.find(relative), std::string::npos) << c.file;
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    const RunResult result = runTidemark("run " + write(c.file, body));
    EXPECT_EQ(result.exitCode, 0) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find(c.counts), std::string::npos) << c.file << "\n" << result.output;
    EXPECT_NE(result.output.find("estimation is not available yet"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  }
}

// Crossed, nested and bar effects beside spline and polynomial EFFECT statements. The bar item
// with order limit 2 gives the six terms of R's terms(y ~ (gender + children + religiousness)^2);
// sp, pl, rating(gender) and age*gender add four. The spline is one record; the polynomial of
// degree 2 in two variables has choose(2 + 2, 2) - 1 = 5 terms.
TEST_F(RunDravTest, CrossedNestedBarAndConstructedEffectsParse) {
  const RunResult result = runTidemark(
      "run " + program("proc drav data=ex.affairs;\n"
                       "  class gender children;\n"
                       "  effect sp = spline(age / nknots=3);\n"
                       "  effect pl = polynomial(education occupation / degree=2);\n"
                       "  model affairs = gender|children|religiousness@2 sp pl rating(gender)\n"
                       "                  age*gender;\n"
                       "run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("hold 10 effects; the EFFECT statements give 6 constructed"),
            std::string::npos)
      << result.output;
}

TEST_F(RunDravTest, BadStatementsEndTheStepWithTheirMessage) {
  struct Case {
    const char* statements;  // after "proc drav data=ex.affairs"
    const char* message;
  } const cases[] = {
      {"; class gender;", "No MODEL statement"},
      {" heckit; model affairs = age;", "needs two MODEL statements; only one"},
      {"; model affairs = age; bounds 0 <= x1 - x100000000 <= 1;", "names more than 100000 names"},
      {"; model affairs = age; restrict age + ;", "ends too early"},
      {"; model affairs = age / discrete(order=bogus);", "unknown value bogus of ORDER="},
      {" seed=2147483648; model affairs = age;", "SEED= is too large"},
      {"; model affairs = age nosuch;", "Variable nosuch is not on the input data set"},
      {"; model affairs = age*gender;", "gender is a character variable and must be listed in"},
      {"; model affairs = age|rating@x;", "\"x\" is not expected here in the MODEL"},
      {"; effect s = spline(age / nknots=3 bogus); model affairs = s;", "has no option bogus"},
      {"; effect s = polynomial(age / basis=bspline); model affairs = s;",
       "option basis does not apply to a polynomial effect"},
      {"; effect s = spline(nosuch); model affairs = s;", "Variable nosuch is not on the input"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + program(std::string("proc drav data=ex.affairs") + c.statements +
                         "\nrun;\nproc drav data=ex.affairs; model affairs = age; run;\n"));
    EXPECT_EQ(result.exitCode, 1) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << "\n"
                                                                << result.output;
    // the second step still runs
    EXPECT_NE(result.output.find("estimation is not available yet"), std::string::npos)
        << c.statements;
  }
}

TEST_F(RunDravTest, ADataSetWithoutRowsEndsTheStepWithAWarning) {
  write("empty.csv", "affairs,age\n");
  const RunResult result =
      runTidemark("run " + write("e.tm", "libname d '" + folder_.string() +
                                             "';\nproc drav data=d.empty; model affairs = age;"
                                             " run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: No observations were read"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("estimation is not available"), std::string::npos);
}

TEST_F(RunDravTest, OutOfRangeStepSizesWarnAndTheStepGoesOn) {
  const RunResult result =
      runTidemark("run " + program("proc drav data=ex.affairs limitlog=1.5e-5 derepsilon=0.0011;\n"
                                   "model affairs = age; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("WARNING: The LIMITLOG= value 1.5e-05"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("WARNING: The value 0.0011 is out of range"), std::string::npos)
      << result.output;
}

}  // namespace
