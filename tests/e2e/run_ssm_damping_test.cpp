// A damped trend whose damping a PARMS parameter gives: the slope starts from its stationary
// variance q2 / (1 - phi^2), formed with a damping of 0.9999 when phi is 1 or more in magnitude,
// so that the likelihood exists for every damping the program gives (the transition keeps phi
// itself). Before, a damping of 1 or more made that variance infinite or negative: the Nile fit
// from phi = 1 stopped with "the likelihood cannot be evaluated at the starting values", and
// from phi = 0.5 the search wandered past 1 and ended on the same error. References: statsmodels
// (tests/e2e/run_ssm_damping_reference.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

// The statements after the PROC statement, with the damping's start.
std::string model(const std::string& start) {
  return "; id date interval=year; parms phi " + start +
         "; trend dl(dll) phi=(phi); irregular wn; model flow = dl wn; run;\n";
}

class RunSsmDampingTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& options, const std::string& start = "0.8") {
    const std::string program = "libname ex '" + kExamples + "/data';\nlibname t '" + path("") +
                                "';\nproc ssm data=ex.nile" + options + model(start);
    return runTidemark("run " + write("s.tm", program));
  }
};

// The likelihood at fixed values (phi, level variance 1500, slope variance 2, noise 15000) on
// both paths: statsmodels' exact diffuse likelihood with the level diffuse and the slope's
// stationary start.
TEST_F(RunSsmDampingTest, TheLikelihoodExistsForEveryDamping) {
  const struct {
    double phi, logLikelihood;
  } cases[] = {{1.0, -635.8705054146822}, {1.5, -671.7976138940678}, {0.5, -632.5482004996602}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phi);
    char parms[128];
    std::snprintf(parms, sizeof parms, "Parameter,Type\n%.17g,0\n1500,0\n2,0\n15000,0\n", c.phi);
    write("parms.csv", parms);
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result = run(std::string(" inparm=t.parms maxiter=0") + option);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
      const std::vector<double> diffuse =
          test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << result.output;
      EXPECT_NEAR(diffuse[0], c.logLikelihood, 1e-6) << result.output;
    }
  }
}

// Fits from a unit damping and from 0.5 run to an end on both paths. The Nile flow has no slope:
// the likelihood is flat along the damping and the slope variance (the fit may stop at its
// iteration limit, and says so), and its maximum is that of the local level model,
// -632.5456251 (tests/e2e/run_ssm_scale_reference.py): no fit exceeds it.
TEST_F(RunSsmDampingTest, FitsFromAnyStartRunToAnEnd) {
  for (const char* start : {"1", "0.5"}) {
    SCOPED_TRACE(start);
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result = run(option, start);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
      const std::vector<double> diffuse =
          test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << result.output;
      EXPECT_LT(diffuse[0], -632.5456251 + 1e-6) << result.output;
      EXPECT_GT(diffuse[0], -640.0) << result.output;
    }
  }
}

}  // namespace
