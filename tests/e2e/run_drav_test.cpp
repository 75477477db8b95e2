// PROC DRAV through `tidemark run`: the example program's statements are read and the step ends
// with its note (estimation is not part of the procedure yet); bad statements and options end
// the step with their message, the run with exit status 1, and the next step still runs.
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

TEST_F(RunDravTest, TheExampleProgramRunsToItsNote) {
  std::ifstream in(kExamples + "/programs/affairs_tobit.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const RunResult result = runTidemark("run " + write("affairs.tm", body));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("estimation is not available yet"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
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
      {"; model affairs = age*gender;", "only variable names are accepted as effects"},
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
