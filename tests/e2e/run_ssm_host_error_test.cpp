// PROC SSM through `tidemark run` when the arithmetic of one BY group fails: data of magnitude
// 1e305 make the filter's products overflow in the first group. The step's host-error handler
// ends that group with its message and the later groups are estimated as if it had not been
// there (their regression coefficients are the least-squares ones), instead of the process
// ending on the trap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmHostErrorTest : public FitCommandTest {};

// Three BY groups of the same 40 rows, the first scaled by 1e305.
std::string groupsCsv() {
  std::string csv = "g,t,y,x1,x2,x3\n";
  const double scales[] = {1e305, 1.0, 1.0};
  for (int g = 0; g < 3; ++g) {
    for (int t = 1; t <= 40; ++t) {
      const double x1 = (t * 7 % 11) / 11.0 + 0.1;
      const double x2 = (t * 3 % 13) / 13.0 + 0.1;
      const double x3 = (t * 5 % 17) / 17.0 + 0.1;
      const double y = 1 + 0.5 * x1 - 0.3 * x2 + 0.2 * x3 + ((t * 9) % 7) / 7.0;
      char line[200];
      const double s = scales[g];
      std::snprintf(line, sizeof line, "%d,%d,%.17g,%.17g,%.17g,%.17g\n", g + 1, t, s * y, s * x1,
                    s * x2, s * x3);
      csv += line;
    }
  }
  return csv;
}

// The estimates of the regression table rows of `output`, in order.
std::vector<double> regressionEstimates(const std::string& output) {
  std::vector<double> estimates;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string response, variable;
    double estimate = NAN;
    if (cells >> response >> variable >> estimate && response == "y" && variable[0] == 'x')
      estimates.push_back(estimate);
  }
  return estimates;
}

TEST_F(RunSsmHostErrorTest, AnOverflowEndsItsGroupAndTheNextGroupsAreEstimated) {
  write("groups.csv", groupsCsv());
  const RunResult r = runTidemark("run " + write("p.tm", "libname d '" + folder_.string() +
                                                             "';\n"
                                                             "proc ssm data=d.groups;\n"
                                                             "   by g;\n"
                                                             "   id t;\n"
                                                             "   irregular wn;\n"
                                                             "   model y = x1 x2 x3 wn;\n"
                                                             "run;\n"));
  // The error is the group's, not the process's: the step ends through the host with its
  // error and the listing goes on past the first group.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.output.find("FATAL"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ERROR: An error ended the estimation of the BY group: A result was "
                          "too large for a number (a floating-point overflow)"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("BY group: g=3"), std::string::npos) << r.output;
  // numpy: t = arange(1, 41); x1 = (t*7 % 11)/11 + 0.1; x2 = (t*3 % 13)/13 + 0.1;
  // x3 = (t*5 % 17)/17 + 0.1; y = 1 + 0.5*x1 - 0.3*x2 + 0.2*x3 + ((t*9) % 7)/7;
  // lstsq(c_[x1, x2, x3], y) -> 1.07440992157, 0.475184099393, 1.25446714507
  const double expected[] = {1.07440992157, 0.475184099393, 1.25446714507};
  const std::vector<double> estimates = regressionEstimates(r.output);
  ASSERT_EQ(estimates.size(), 6u) << r.output;  // groups 2 and 3, three coefficients each
  for (size_t i = 0; i < estimates.size(); ++i)
    EXPECT_NEAR(estimates[i], expected[i % 3], 1e-8) << i;
}

}  // namespace
