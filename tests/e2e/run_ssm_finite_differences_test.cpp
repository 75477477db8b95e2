// PROC SSM with FD$ (a search on differences of the objective) on the Nile flows' local level, in
// the data's units and in units of 1e-3 and 1e3. In the data's units the variances start at 1,
// eight orders of magnitude of curvature below their maximum: the double dogleg's updated
// matrix kept the start's curvature, the steps shrank, and the search stopped on the relative
// change of the objective at 8515.9 and 8517.7 (log likelihood -636.159, 3.6 below the maximum),
// saying it had converged; in the other units it found the maximum.
//
// run_ssm_finite_differences_reference.py: the maximum at 1469.17238986 and 15098.52340386,
// log likelihood -632.5456251030456 (in units of s: the variances times s^2, the log
// likelihood less 99 log s).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmFiniteDifferencesTest : public FitCommandTest {
 protected:
  std::string run(double scale, const std::string& options) {
    writeInUnits("nile", scale);
    std::ostringstream text;
    text << "libname sp '" << path("") << "';\n"
         << "proc ssm data=sp.nile_units" << options << ";\n   id date interval=year;\n"
         << "   trend level(rw);\n   irregular wn;\n   model flow = level wn;\nrun;\n";
    const RunResult result = runTidemark("run " + write("fd.tm", text.str()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
  static double number(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? NAN : std::stod(out.substr(at + label.size()));
  }
};

TEST_F(RunSsmFiniteDifferencesTest, TheSearchFindsTheMaximumInEveryUnit) {
  constexpr double kLevel = 1469.17238986, kIrregular = 15098.52340386;
  constexpr double kLogLikelihood = -632.5456251030456;
  for (const double scale : {1.0, 1e-3, 1e3}) {
    for (const char* options : {" fd$", ""}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " options '" << options << "'");
      const std::string out = run(scale, options);
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      // The relative change of 1e-8 that stops a differenced search leaves the log likelihood
      // within about 1e-7 of its maximum and the variances within 1e-3 of theirs.
      EXPECT_NEAR(number(out, "Diffuse Log Likelihood"), kLogLikelihood - 99 * std::log(scale),
                  1e-6);
      EXPECT_NEAR(number(out, "Level Variance"), kLevel * scale * scale,
                  1e-3 * kLevel * scale * scale);
      EXPECT_NEAR(number(out, "Irregular          Variance"), kIrregular * scale * scale,
                  1e-3 * kIrregular * scale * scale);
    }
  }
}

}  // namespace
