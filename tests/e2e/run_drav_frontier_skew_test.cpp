// Stochastic frontiers through `tidemark run` on data whose least squares residuals are skewed
// the wrong way for the frontier's side: the fit has no inefficiency (its scale at 0) and the
// step says why in a NOTE with the residuals' skewness; skewed the right way, no note. The
// skewness is that of scipy.stats.skew in run_drav_frontier_skew_reference.py, beside this file,
// which builds the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravFrontierSkewTest : public FitCommandTest {
 protected:
  RunResult runStep(const std::string& step) {
    return runTidemark("run " +
                       write("p.tm", "libname d '" + folder_.string() + "';\n" + step + "\n"));
  }
};

// i = 0 .. 199: x1 = cos(1.3 i), x2 = sin(0.7 i), v = 0.3 sin(1.7 i + 0.4),
// u = -0.3 log(frac((i + 0.5) 0.6180339887)) and y = 1 + 0.5 x1 - 0.3 x2 + v + sign u.
std::string dataSet(int sign) {
  std::string csv = "y,x1,x2\n";
  char line[128];
  for (int i = 0; i < 200; ++i) {
    const double x1 = std::cos(1.3 * i), x2 = std::sin(0.7 * i);
    const double v = 0.3 * std::sin(1.7 * i + 0.4);
    const double u = -0.3 * std::log(std::fmod((i + 0.5) * 0.6180339887, 1.0));
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", 1 + 0.5 * x1 - 0.3 * x2 + v + sign * u,
                  x1, x2);
    csv += line;
  }
  return csv;
}

// Before, each wrongly skewed fit listed _Sigma_u near 0 and the least squares likelihood with
// no word of why.
TEST_F(RunDravFrontierSkewTest, ResidualsSkewedTheWrongWayAreNoted) {
  const char* const note = "NOTE: The least squares residuals of y have the skewness ";
  struct Case {
    int sign;
    const char* form;
    double skewness;  // NaN: skewed the right way, no note
  } const cases[] = {
      {1, "half production", 1.0212321898},  {1, "exponential production", 1.0212321898},
      {-1, "half cost", -1.1587712117},      {-1, "exponential cost", -1.1587712117},
      {-1, "half production", NAN},          {-1, "exponential production", NAN},
      {1, "half cost", NAN},                 {1, "exponential cost", NAN},
  };
  for (const Case& c : cases) {
    write("t.csv", dataSet(c.sign));
    const std::string label = std::string(c.form) + (c.sign > 0 ? ", +u" : ", -u");
    const RunResult run = runStep(std::string("proc drav data=d.t; model y = x1 x2 / "
                                              "frontier(type=") +
                                  c.form + "); run;");
    ASSERT_EQ(run.exitCode, 0) << label << "\n" << run.output;
    const size_t at = run.output.find(note);
    if (std::isnan(c.skewness)) {
      EXPECT_EQ(at, std::string::npos) << label << "\n" << run.output;
      EXPECT_GT(listedEstimate(run.output, "_Sigma_u").first, 0.1) << label << "\n" << run.output;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << label << "\n" << run.output;
    EXPECT_NEAR(std::stod(run.output.substr(at + std::string(note).size())), c.skewness, 1e-5)
        << label;
    EXPECT_NE(run.output.find(c.sign > 0 ? "production frontier makes it negative"
                                         : "cost frontier makes it positive"),
              std::string::npos)
        << label << "\n"
        << run.output;
    EXPECT_LT(listedEstimate(run.output, "_Sigma_u").first, 1e-3) << label << "\n" << run.output;
  }
}

}  // namespace
