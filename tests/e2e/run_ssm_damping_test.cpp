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

// A growth trend (TREND GROWTH: a level moved by a rate state of growth rate lam > 0) on the
// Nile flow, on both paths. At given values its diffuse likelihood is the reference's
// (tests/e2e/run_ssm_growth_reference.py, in 80 digits: the entries v / lam^2 of its
// disturbance covariance cancel in the level). Fitted, the likelihood rises as the rate falls to
// its floor 1e-4, where the maximum is -622.98784537 (level variance 1.6285, noise 18974): no fit
// exceeds it, and a fit that says it converged has reached it; one that stops short of it (the
// default optimizer, at its iteration limit, far below) says it did not converge.
TEST_F(RunSsmDampingTest, AGrowthTrendsLikelihoodAndItsMaximumAtTheRatesFloor) {
  const auto program = [&](const std::string& options, const std::string& trend,
                           const std::string& noise) {
    return "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" + options +
           "; id date interval=year; trend lv(growth)" + trend + "; irregular wn" + noise +
           "; model flow = lv wn; run;\n";
  };
  const struct {
    const char *trend, *noise;
    double logLikelihood;
  } given[] = {{" variance=130.5 phi=0.3", " variance=10024", -662.7155193831591},
               {" variance=50 phi=0.05", " variance=15000", -634.4157865599349},
               {" variance=2 phi=0.001", " variance=18000", -625.4096961500944}};
  constexpr double kMaximum = -622.9878453664961;
  for (const char* path : {"", " vxcmp$"}) {
    SCOPED_TRACE(path);
    for (const auto& c : given) {
      SCOPED_TRACE(c.trend);
      const RunResult result = runTidemark("run " + write("g.tm", program(path, c.trend, c.noise)));
      ASSERT_EQ(result.exitCode, 0) << result.output;
      const std::vector<double> diffuse =
          test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << result.output;
      EXPECT_NEAR(diffuse[0], c.logLikelihood, 1e-6) << result.output;
    }
    for (const char* optimizer : {"", " nopirt$ technique=dbldog"}) {
      SCOPED_TRACE(optimizer);
      const RunResult result =
          runTidemark("run " + write("g.tm", program(std::string(path) + optimizer, "", "")));
      ASSERT_EQ(result.exitCode, 0) << result.output;
      const std::vector<double> diffuse =
          test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << result.output;
      EXPECT_LT(diffuse[0], kMaximum + 1e-5) << result.output;
      const bool converged = result.output.find("The optimization converged") != std::string::npos;
      if (converged) {
        EXPECT_GT(diffuse[0], kMaximum - 1e-5) << result.output;
      } else {
        EXPECT_NE(result.output.find("WARNING: The optimization did not converge"),
                  std::string::npos)
            << result.output;
      }
      // The other optimizer reaches the maximum.
      if (*optimizer != '\0') {
        EXPECT_TRUE(converged) << result.output;
      }
    }
  }
}

}  // namespace
