// A named parameter in the coefficient of a COMP on a trigonometric season: the log airline
// passengers as a local linear trend, a monthly season loaded by 1 + b x (x = 1 from January
// 1953 on) and white noise, the variances given, so b alone is estimated. The coefficient of a
// COMP on a season's series loads the first state of every harmonic; the derivative of the
// loading was placed at the first harmonic's state alone (the main path), or at the series'
// first state for each of them (the stored-model path), so the gradient in b was wrong (7.27
// where the likelihood's slope is 40.02 at b = 0.8) and neither path's search converged.
//
// The reference values come from statsmodels (run_ssm_season_loading_parameter_reference.py: the
// same model with an exact diffuse start): at b = 0.8 the derivative of minus the log likelihood
// is 40.02155163, its minimum lies at b = -0.2520076 with the standard error 0.06589447 from
// the second derivative, in the data's units and in units of 1e-3 alike.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmSeasonLoadingParameterTest : public FitCommandTest {
 protected:
  // The step on the series in units of `scale` (the variances times its square), from b = 0.8.
  std::string run(double scale, const std::string& options) {
    writeInUnits("airline_log", scale);
    const double s2 = scale * scale;
    std::ostringstream text;
    text.precision(17);
    text << "libname sp '" << path("") << "';\n"
         << "proc ssm data=sp.airline_log_units" << options << ";\n   id date interval=month;\n"
         << "   parms b 0.8;\n   x = (date >= '01JAN1953'd);\n   c = 1 + b * x;\n"
         << "   trend growth(ll) variance=" << 0.0007 * s2 << " slopevar=" << 1e-7 * s2 << ";\n"
         << "   state season(1) type=season(length=12) cov(d)=(" << 2e-5 * s2 << ");\n"
         << "   comp seasonal = (c) * season[1];\n   irregular wn variance=" << 0.0003 * s2
         << ";\n   model logair = growth seasonal wn;\nrun;\n";
    const RunResult result = runTidemark("run " + write("s.tm", text.str()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    return result.output;
  }
};

TEST_F(RunSsmSeasonLoadingParameterTest, BothPathsFitTheSeasonsLoadingParameter) {
  constexpr double kObjectiveSlope = 40.02155163;
  constexpr double kArgmax = -0.2520076;
  constexpr double kStandardError = 0.06589447;
  for (const double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const std::vector<double> check =
        ssmFirstGradientCheckRow(run(scale, " vxcmp$ gradcheck$ maxiter=0"));
    ASSERT_EQ(check.size(), 2u);
    EXPECT_NEAR(check[0], kObjectiveSlope, 1e-6 * kObjectiveSlope);
    for (const char* options : {" vxcmp$", ""}) {
      SCOPED_TRACE(options);
      const std::string out = run(scale, options);
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      const std::vector<SsmEstimate> rows = ssmEstimateRows(out, "Named Parameter Estimates");
      ASSERT_EQ(rows.size(), 1u) << out;
      EXPECT_NEAR(rows[0].value, kArgmax, 1e-6);
      EXPECT_NEAR(rows[0].standardError, kStandardError, 1e-5 * kStandardError);
    }
  }
}

// FD$ asks for the derivatives by differences: the parameters' derivative blocks are not built,
// and the search differences the objective. It used to take the filter's gradient all the same,
// zero for b, and "converged after 0 iterations" at the starting value 0.8 without a standard
// error. The same maximum as above (the differenced gradient moves the stopping point by a few
// 1e-7).
TEST_F(RunSsmSeasonLoadingParameterTest, FiniteDifferencesFindTheSameMaximum) {
  for (const double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const std::string out = run(scale, " fd$");
    EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
    const std::vector<SsmEstimate> rows = ssmEstimateRows(out, "Named Parameter Estimates");
    ASSERT_EQ(rows.size(), 1u) << out;
    EXPECT_NEAR(rows[0].value, -0.2520076, 1e-5);
    EXPECT_NEAR(rows[0].standardError, 0.06589447, 1e-4 * 0.06589447);
  }
}

}  // namespace
