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

#include <string>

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

}  // namespace
