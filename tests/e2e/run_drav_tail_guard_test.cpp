// PROC DRAV through `tidemark run`: LIMITLOG= sets the probability below which the likelihood
// continues -log P linearly (the tangent at the threshold e: 1 - log e - P / e) instead of taking
// the logarithm. An ordered probit of three categories is evaluated without a search
// (METHOD=NONE) at Intercept 0, x 6 and the second threshold 1 (the first is 0), where the middle
// category's probabilities of the observations at x = 1, 0.8 and 0.6 are 2.86e-7, 7.16e-5 and
// 4.50e-3: the default threshold 1e-10 takes every logarithm, 1e-6 guards the first, 1e-5 the
// first two. Reference (scipy 1.x):
//
//   import numpy as np
//   from scipy.stats import norm
//   y = np.array([1, 2, 0, 1, 0, 2, 0, 1]); x = np.array([1, 0.3, -0.2, 0.8, -0.5, 0.1, -0.9, 0.6])
//   xb = 6 * x; mu = [0.0, 1.0]
//   lo = np.where(y == 0, -np.inf, np.where(y == 1, mu[0], mu[1])) - xb
//   hi = np.where(y == 0, mu[0], np.where(y == 1, mu[1], np.inf)) - xb
//   p = norm.cdf(hi) - norm.cdf(lo)
//   for eps in (1e-10, 1e-6, 1e-5):
//       t = -np.log(p)
//       g = (y == 1) & (p <= eps)
//       t[g] = -p[g] / eps + 1 - np.log(eps)
//       print(eps, repr(-t.sum()))
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravTailGuardTest : public FitCommandTest {};

TEST_F(RunDravTailGuardTest, LimitLogSetsWhereSmallProbabilitiesContinueLinearly) {
  write("ord.csv", "y,x\n1,1\n2,0.3\n0,-0.2\n1,0.8\n0,-0.5\n2,0.1\n0,-0.9\n1,0.6\n");
  struct Case {
    const char* option;
    double logLikelihood;
  };
  const Case cases[] = {{"", -31.44381508906215},
                        {" limitlog=1e-6", -30.90521456626281},
                        {" limitlog=1e-5", -28.859727959079503}};
  for (const Case& c : cases) {
    const RunResult result = runTidemark(
        "run " + write("p.tm", "libname t '" + folder_.string() + "';\nproc drav data=t.ord " +
                                   "method=none" + c.option +
                                   ";\n  model y = x / discrete;\n"
                                   "  init Intercept = 0, x = 6, _Limit2 = 1;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The listing shows ten significant digits.
    EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood, 1e-7) << c.option;
  }
}

// A probit with sample selection: participation (psid1976) on age, education, youngkids, oldkids
// and fincome, and hw (1 where a working woman's wage exceeds 4, else 0) on education and
// experience where participation = yes. From the procedure's own starting values the search
// runs the correlation onto its bound -0.99999, where the joint probabilities of some selected
// observations vanish; the tail guard keeps each of their -log P below 1 - log 1e-10, so the
// listed log likelihood there is -743.2281992 while the model's is minus infinity to double
// precision. That point used to be listed as the maximum with "the convergence criterion is
// satisfied" and no word of doubt. From the two probits' estimates (rho = 0) the search reaches
// the maximum -714.5268714 at rho -0.43447 (run_drav_tail_guard_reference.py, scipy), with no
// such warning.
TEST_F(RunDravTailGuardTest, AFitThatLeansOnTheTailGuardSaysItIsNoMaximum) {
  // psid1976 with the column hw.
  std::ifstream in(kExamples + "/data/psid1976.csv");
  std::string line;
  std::getline(in, line);
  std::string csv = line + ",hw\n";
  std::vector<std::string> names;
  std::string cell;
  for (std::stringstream header(line); std::getline(header, cell, ',');) names.push_back(cell);
  const auto column = [&](const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const size_t participation = column("participation"), wage = column("wage");
  ASSERT_LT(wage, names.size());
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    for (std::stringstream row(line); std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), names.size()) << line;
    const bool high = cells[participation] == "yes" && std::stod(cells[wage]) > 4;
    csv += line + (high ? ",1\n" : ",0\n");
  }
  write("hw.csv", csv);
  const std::string model =
      "  model participation = age education youngkids oldkids fincome / discrete;\n"
      "  model hw = education experience / discrete select(participation='yes');\n";
  // The two probits' estimates (the reference script, statsmodels).
  const std::string probits =
      "  init participation.Intercept = 0.6569669700668986, participation.age = "
      "-0.038858182525586565, participation.education = 0.11247552701128044, "
      "participation.youngkids = -0.8816863815174253, participation.oldkids = "
      "-0.05793163480429674, participation.fincome = 3.777655130850087e-06, hw.Intercept = "
      "-3.6092940019784545, hw.education = 0.22968685187816068, hw.experience = "
      "0.031049557032864064, _Rho = 0;\n";
  const char* const warning =
      "WARNING: At the estimates the probabilities of some observations lie "
      "below LIMITLOG= (1e-10)";
  struct Case {
    const char* label;
    std::string statements;
    bool warns;
  } const cases[] = {{"the procedure's starting values", model, true},
                     {"the two probits' estimates", model + probits, false}};
  for (const Case& c : cases) {
    const RunResult run = runTidemark("run " + write("p.tm", "libname t '" + folder_.string() +
                                                                 "';\nproc drav data=t.hw;\n" +
                                                                 c.statements + "run;\n"));
    ASSERT_EQ(run.exitCode, 0) << c.label << "\n" << run.output;
    EXPECT_EQ(run.output.find(warning) != std::string::npos, c.warns) << c.label << "\n"
                                                                      << run.output;
    if (c.warns) {
      EXPECT_NEAR(listedEstimate(run.output, "_Rho").first, -0.99999, 1e-9) << run.output;
    } else {
      EXPECT_NEAR(listedLogLikelihood(run.output), -714.5268714175982, 1e-6) << run.output;
      EXPECT_NEAR(listedEstimate(run.output, "_Rho").first, -0.43446824762355807, 1e-4);
    }
  }
}

}  // namespace
