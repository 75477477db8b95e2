// PROC DRAV's random-intercept probit through `tidemark run` on a public panel
// (examples/data/bacteria.csv, from MASS::bacteria) against lme4's glmer with 20-point adaptive
// Gauss-Hermite quadrature (run_drav_glmer_reference.R beside this file): the example program's
// simulated likelihood on 1000 Halton points within its simulation error, and 20-point
// Gauss-Hermite quadrature to the optimizers' precision.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravGlmerTest : public FitCommandTest {
 protected:
  RunResult runExample(const std::string& file, const std::string& method = "") {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    if (!method.empty()) {
      const std::string halton = "method=halton(ndraw=1000)";
      body.replace(body.find(halton), halton.size(), "method=" + method);
    }
    return runTidemark("run " + write(file, body));
  }
};

// glmer's fit (reference script): the fixed effects with their standard errors, the intercept's
// standard deviation with its standard error, and the log likelihood.
struct Coefficient {
  const char* name;
  double estimate, stdErr;
};
constexpr Coefficient kGlmer[] = {{"Intercept", 1.81838470129, 0.33892933039},
                                  {"week", -0.08253323658, 0.02928008552},
                                  {"drug", -0.74827239234, 0.37221946503},
                                  {"drugplus", -0.45485159108, 0.37538237691}};
constexpr double kGlmerSd = 0.6911706234, kGlmerSdStdErr = 0.2237532088;
constexpr double kGlmerLogLikelihood = -98.6240487129;

// How far each listed quantity may lie from glmer's: the estimates in units of their standard
// errors, the standard errors relative to themselves.
struct Tolerance {
  double estimate, stdErr, variance, varianceStdErr, logLikelihood;
};

void expectGlmerFit(const std::string& output, const Tolerance& t) {
  for (const Coefficient& c : kGlmer) {
    const std::vector<std::string> row = listedRow(output, "Parameter Estimates", c.name);
    EXPECT_NEAR(cellValue(row, 1), c.estimate, t.estimate * c.stdErr) << c.name;
    EXPECT_NEAR(cellValue(row, 3), c.stdErr, t.stdErr * c.stdErr) << c.name;
  }
  // The listing gives the intercept's variance sd^2; its standard error by the delta method
  // is 2 sd se(sd).
  const std::vector<std::string> variance =
      listedRow(output, "Covariance Parameter Estimates", "_Cov");
  ASSERT_GE(variance.size(), 6u) << output;
  EXPECT_NEAR(cellValue(variance, 3), kGlmerSd * kGlmerSd, t.variance);
  EXPECT_NEAR(cellValue(variance, 5), 2 * kGlmerSd * kGlmerSdStdErr,
              t.varianceStdErr * 2 * kGlmerSd * kGlmerSdStdErr);
  const std::vector<std::string> fit = listedRow(output, "Model Fit Summary", "Log");
  ASSERT_GT(fit.size(), 2u) << output;
  EXPECT_NEAR(std::stod(fit[2]), kGlmerLogLikelihood, t.logLikelihood);
}

TEST_F(RunDravGlmerTest, HaltonRandomInterceptProbitWithinItsSimulationError) {
  // The simulation error of 1000 Halton points, from the spread of the fits over the starts 11,
  // 1011 and 5011 of the sequence: about 0.0065 in the log likelihood, 0.0015 standard errors
  // in the coefficients, 0.0014 in the variance and 0.2% in the standard errors. The
  // tolerances are four times that.
  const RunResult r = runExample("bacteria_random_probit.tm");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectGlmerFit(r.output, {0.006, 0.01, 0.006, 0.01, 0.03});
  EXPECT_NE(r.output.find("Halton Draws"), std::string::npos);
}

TEST_F(RunDravGlmerTest, HermiteQuadratureMatchesAdaptiveQuadrature) {
  // With 20 points the plain rule integrates these children's probabilities as closely as the
  // adaptive one: what is left is the two optimizers' stopping points.
  const RunResult r = runExample("bacteria_random_probit.tm", "hermite(qpoints=20)");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  expectGlmerFit(r.output, {5e-5, 1e-4, 1e-5, 1e-4, 1e-6});
}

}  // namespace
