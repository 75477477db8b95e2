// PROC SSM through `tidemark run` with the other optimizer (TECHNIQUE=ACTIVESET): its iteration
// lines and its closing summary reach the step's log as notes through the procedure log
// handler, with a percent sign or other text of the optimizer's own shown as it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmLogTest : public FitCommandTest {};

TEST_F(RunSsmLogTest, TheOtherOptimizersLinesAreNotesOfTheStepLog) {
  // The cars regression with its noise variance estimated by the other optimizer.
  const std::string program = write("cars.tm", "libname ex '" + kExamples + "/data';\n" +
                                                   "proc ssm data=ex.cars technique=activeset;\n"
                                                   "   id obs;\n"
                                                   "   intercept = 1;\n"
                                                   "   irregular wn;\n"
                                                   "   model dist = intercept speed wn;\n"
                                                   "   dbcheck ithist;\n"
                                                   "run;\n");
  const RunResult result = runTidemark("run " + program);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("NOTE: Iteration 1: objective "), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("NOTE: vxdoltan converged"), std::string::npos) << result.output;
  // Each line once, and none of them with the host's directive left in front.
  EXPECT_EQ(result.output.find("%-3z"), std::string::npos) << result.output;
  const size_t first = result.output.find("NOTE: Iteration 1: objective ");
  EXPECT_EQ(result.output.find("NOTE: Iteration 1: objective ", first + 1), std::string::npos);
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  // The run it reports on is a real fit: the noise variance is the least-squares residual
  // variance, R: m <- lm(dist ~ speed, cars); sum(resid(m)^2) / 48   # 236.5317
  const std::string label = "Irregular  Variance";
  const size_t at = result.output.find(label);
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_NEAR(std::strtod(result.output.c_str() + at + label.size(), nullptr), 236.5317,
              0.01 * 236.5317);
}

}  // namespace
