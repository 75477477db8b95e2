// A general block whose full transition the program gives through a T_SPARSE$ pattern, with a
// named parameter in a listed element: T = [phi 1; 0 0.5], the level s[1] observed with noise,
// on the Nile flows. The stored-model path (VXCMP$) used to test the pattern's symbols instead of
// the transition's at the listed positions, so phi reached no transition entry: its analytic
// gradient was 0 and the search "converged after 0 iterations" at the start, where the main path
// fits phi = 0.99494.
//
// The reference values come from statsmodels
// (tests/e2e/run_ssm_stored_sparse_transition_reference.py: the same model with an exact diffuse
// start): at phi = 0.7 the log likelihood's derivative is 4310.711937 (central differences with h =
// 1e-5; 4310.713741 in the unit 1e-3, 4e-7 relative apart, within the tolerance), and its maximum
// lies at phi = 0.9949398731 in both units. The likelihood changes with the unit only by a
// constant, so neither number depends on it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredSparseTransitionTest : public FitCommandTest {
 protected:
  // The program on the flows in units of `scale`, from phi = `start`, with `options`.
  std::string program(double scale, double start, const std::string& options) {
    writeInUnits("nile", scale);
    const double s2 = scale * scale;
    std::ostringstream text;
    text.precision(17);
    text << "libname sp '" << path("") << "';\n"
         << "proc ssm data=sp.nile_units" << options << ";\n   id date interval=year;\n"
         << "   parms phi " << start << ";\n"
         << "   a = phi; b = 1; c = 0; d = 0.5;\n   pa = 1; pb = 1; pc = 0; pd = 1;\n"
         << "   state s(2) t(g)=(a b c d) t_sparse$(pa pb pc pd) cov(d)=(" << 1469 * s2 << " "
         << 100 * s2 << ") a1(2);\n   comp lev = s[1];\n   irregular wn variance=" << 15099 * s2
         << ";\n   model flow = lev wn;\nrun;\n";
    return text.str();
  }

  std::string run(double scale, double start, const std::string& options) {
    const RunResult result = runTidemark("run " + write("t.tm", program(scale, start, options)));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    return result.output;
  }

  static double phiEstimate(const std::string& out) {
    const std::vector<SsmEstimate> rows = ssmEstimateRows(out, "Named Parameter Estimates");
    return rows.size() == 1 ? rows[0].value : NAN;
  }
};

TEST_F(RunSsmStoredSparseTransitionTest, AParameterInAListedElementHasItsGradientAndFit) {
  // The objective is minus the log likelihood.
  constexpr double kObjectiveSlope = -4310.711937;
  constexpr double kArgmax = 0.9949398731;
  for (const double scale : {1.0, 1e-3}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const std::vector<double> row =
        ssmFirstGradientCheckRow(run(scale, 0.7, " vxcmp$ gradcheck$ maxiter=0"));
    ASSERT_EQ(row.size(), 2u);
    EXPECT_NEAR(row[0], kObjectiveSlope, 1e-6 * std::fabs(kObjectiveSlope));
    EXPECT_NEAR(row[1], kObjectiveSlope, 1e-6 * std::fabs(kObjectiveSlope));
    const double stored = phiEstimate(run(scale, 0.7, " vxcmp$"));
    const double main = phiEstimate(run(scale, 0.7, ""));
    EXPECT_NEAR(stored, kArgmax, 1e-6);
    EXPECT_NEAR(main, kArgmax, 1e-6);
  }
}

}  // namespace
