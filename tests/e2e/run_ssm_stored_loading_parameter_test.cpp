// The stored-model path (VXCMP$) on a named parameter that enters the model only as a COMP
// coefficient, the same at every observation: y = b s + e, s a random walk with a diffuse start
// and the variances given, so b alone is estimated. The stored path used to take such a
// coefficient for a constant: it never refreshed the loading as b moved and made no derivative
// rows for it, so the gradient in b was 0 and the search "converged after 0 iterations" at the
// starting value, without a standard error, where the main path fits b = 0.8786.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredLoadingParameterTest : public FitCommandTest {
 protected:
  // The program on data in units of `scale` (the flow times it, the variances times its square),
  // from b = `start`, with the options given.
  std::string program(double scale, double start, const std::string& options,
                      double irregular = 15099) {
    writeInUnits("nile", scale);
    std::ostringstream text;
    text.precision(17);
    text << "libname sp '" << path("") << "';\n"
         << "proc ssm data=sp.nile_units" << options << ";\n   id date interval=year;\n   parms b "
         << start << ";\n   state s(1) t(g)=(1) cov(d)=(" << 1469 * scale * scale
         << ") a1(1);\n   comp c = (b) * s[1];\n   irregular wn variance="
         << irregular * scale * scale << ";\n   model flow = c wn;\nrun;\n";
    return text.str();
  }

  static double number(const std::string& out, const std::string& label) {
    const size_t at = out.find("\n" + label);
    return at == std::string::npos ? NAN : std::stod(out.substr(at + 1 + label.size()));
  }

  // The estimate of b, its standard error text, the diffuse log likelihood of a run, and
  // whether its search converged.
  struct Fit {
    double b = NAN;
    std::string standardError;
    double logLikelihood = NAN;
    bool converged = false;
  };
  std::string listing(double scale, double start, const std::string& options,
                      double irregular = 15099) {
    const RunResult result =
        runTidemark("run " + write("b.tm", program(scale, start, options, irregular)));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    return result.output;
  }
  Fit fit(double scale, double start, const std::string& options, double irregular = 15099) {
    const std::string out = listing(scale, start, options, irregular);
    Fit f;
    const size_t title = out.find("Named Parameter Estimates");
    const size_t row = out.find("\nb ", title);
    if (title == std::string::npos || row == std::string::npos) {
      ADD_FAILURE() << out;
      return f;
    }
    std::istringstream fields(out.substr(row + 3));
    fields >> f.b >> f.standardError;
    f.logLikelihood = number(out, "Diffuse Log Likelihood");
    f.converged = out.find("The optimization converged") != std::string::npos;
    return f;
  }
};

// Both paths reach the same b at both scales, and it is the maximum: the likelihood there (each
// path's own, evaluated without a search) is above its values 0.01 to either side.
TEST_F(RunSsmStoredLoadingParameterTest, ACoefficientParameterIsEstimatedOnBothPaths) {
  for (const double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const Fit main = fit(scale, 0.8, "");
    const Fit stored = fit(scale, 0.8, " vxcmp$");
    EXPECT_NEAR(stored.b, main.b, 1e-7);
    EXPECT_GT(stored.b, 0.85);
    EXPECT_LT(stored.b, 0.9);
    EXPECT_NE(stored.standardError, ".");
    EXPECT_EQ(stored.standardError, main.standardError);
    for (const char* options : {" maxiter=0", " vxcmp$ maxiter=0"}) {
      SCOPED_TRACE(options);
      const double at = fit(scale, stored.b, options).logLikelihood;
      EXPECT_LT(fit(scale, stored.b - 0.01, options).logLikelihood, at);
      EXPECT_LT(fit(scale, stored.b + 0.01, options).logLikelihood, at);
    }
  }
}

// The flows observed with a noise variance of 1e-12 of theirs (2.8e-8): the first flow then
// fixes the diffuse level but for that noise, and its v^2/F of 4.5e13 swamped the diffuse sums'
// difference, so the likelihood the search climbed was rounding noise of about 0.01: both paths
// stopped at b = 4.364 (a "converged" search, a log likelihood of -648.789 above the true
// maximum). tiny_noise_reference.py (tests/statespace): the maximum at b = 4.34376778661, log
// likelihood -648.8198175162, and 35.04795510302 in thousands.
TEST_F(RunSsmStoredLoadingParameterTest, ATinyNoiseVarianceLeavesTheMaximumWhereItIs) {
  const struct {
    double scale, logLikelihood;
  } cases[] = {{1.0, -648.8198175162}, {1e-3, 35.04795510302}};
  for (const auto& c : cases) {
    for (const char* options : {"", " vxcmp$"}) {
      SCOPED_TRACE(testing::Message() << "scale " << c.scale << " options '" << options << "'");
      const Fit f = fit(c.scale, 0.8, options, 2.8e-8);
      EXPECT_NEAR(f.b, 4.34376778661, 1e-4);
      EXPECT_NEAR(f.logLikelihood, c.logLikelihood, 1e-6);
    }
  }
}

// The gradient of the same model: the derivatives of the diffuse sums lost the same digits as
// their difference (dq and 2 beta'ds held about 1e13), so the analytic slope was off by 0.008 at
// b = 0.8 and by 0.003 at the maximum, where the slope is 3e-5; the search stopped after 22
// iterations without converging, with a standard error of 0.2495. tiny_noise_reference.py: minus
// the slope of the log likelihood (the objective's) 3560.21847284355 at b = 0.8
// and 2.87612750251e-5 at b = 4.3437705, the maximum at 4.34376778661 with the standard error
// 0.30715076578, in the data's units and in thousands alike.
TEST_F(RunSsmStoredLoadingParameterTest, ATinyNoiseVarianceLeavesTheGradientExact) {
  const struct {
    double at, objectiveSlope, tolerance;
  } slopes[] = {{0.8, -3560.21847284355, 1e-6}, {4.3437705, 2.87612750251082e-5, 1e-8}};
  for (const double scale : {1.0, 1e-3}) {
    for (const auto& c : slopes) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " b " << c.at);
      const std::vector<double> check =
          ssmFirstGradientCheckRow(listing(scale, c.at, " vxcmp$ gradcheck$ maxiter=0", 2.8e-8));
      ASSERT_EQ(check.size(), 2u);
      EXPECT_NEAR(check[0], c.objectiveSlope, c.tolerance);
    }
    for (const char* options : {"", " vxcmp$", " noadjoint$", " vxcmp$ noadjoint$"}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " options '" << options << "'");
      const Fit f = fit(scale, 0.8, options, 2.8e-8);
      EXPECT_TRUE(f.converged);
      EXPECT_NEAR(f.b, 4.34376778661, 1e-8);
      EXPECT_NEAR(std::stod(f.standardError), 0.30715076578, 1e-6);
    }
  }
}

}  // namespace
