// The likelihood grid of the Nile local level model (both variances estimated), around the
// values 1469.1 (level) and 15099 (irregular), against direct evaluations of statsmodels' exact
// diffuse log likelihood at the grid points. The grid plots the log likelihood without the
// normalising constant (minus half the deviance the evaluation gives), that is
// llf + N/2 ln 2 pi (see ssm_engine_likelihood_test.cpp). Script:
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float)
//   m = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True)
//   Y = lambda irr, lev: m.loglike([irr, lev]) + 0.5 * len(y) * np.log(2 * np.pi)
//   a, b = 1469.1, 15099.0   # level, irregular
//   for u in [-24, 0, 12, 24]: print(u, Y(b, a + u * a / 25))    # the level's line
//   for u in [-24, 24]: print(u, Y(b + u * b / 25, a))           # the irregular's line
//   for e, i in [(-9, -9), (9, 4)]: print(e, i, Y(b + i * 4 * b / 100, a + e * 4 * a / 100))
#include "procs/statespace/output/likelihood_grid_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/step/step_main.h"
#include "ssm_engine_fixture.h"
#include "tests/procs/output_capture.h"

namespace ssm_engine_test {
namespace {

TEST(SspLikelihoodGrid, NileGridsAgreeWithDirectEvaluations) {
  TrendModel model(kNile);
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  ASSERT_EQ(c.estimation.parmCount, 2);
  testing_output::OutputCapture out;
  ssm::SspOutputManager output{};
  output.manager = out.manager;
  output.context = &c;
  c.output.outputRecord = &output;
  // The component parameters in their order: the level's variance, then the irregular's.
  c.estimation.parmValue[0] = 1469.1;
  c.estimation.parmValue[1] = 15099.0;
  double atEstimate = 0;
  ASSERT_EQ(ssm::sspEvalAtFixedParms(c, &atEstimate), 0);

  EXPECT_EQ(ssm::sspLikelihoodGrid(c, ssm::sspEvalAtFixedParms), 0);
  ASSERT_EQ(out.plotDataList.size(), 3u);  // two lines and the pair
  EXPECT_EQ(out.figureTitles.size(), 3u);
  const auto& level = out.plotDataList[0].column("Y")->values;
  const auto& irregular = out.plotDataList[1].column("Y")->values;
  const auto& pair = out.plotDataList[2].column("Y")->values;
  // Variances are bounded below by 0 only: every point of the grids lies inside.
  ASSERT_EQ(level.size(), 49u);
  ASSERT_EQ(irregular.size(), 49u);
  ASSERT_EQ(pair.size(), 361u);
  EXPECT_NEAR(out.plotDataList[0].column("X1")->values[0], 1469.1 / 25, 1e-9);
  const struct {
    const std::vector<double>* values;
    size_t index;
    double want;
  } cases[] = {{&level, 0, -550.8937443079564},     {&level, 24, -541.5707103284113},
               {&level, 36, -541.7478300303794},    {&level, 48, -542.1316043688824},
               {&irregular, 0, -854.3038677978657}, {&irregular, 48, -548.7703446617502},
               {&pair, 0, -547.3227119572027},      {&pair, 18 * 19 + 13, -542.2839380899522}};
  for (const auto& k : cases) EXPECT_NEAR((*k.values)[k.index], k.want, 1e-7) << k.index;

  // Back at the estimates: the parameters, and the filter's totals of a pass there.
  EXPECT_EQ(c.estimation.parmValue[0], 1469.1);
  EXPECT_EQ(c.estimation.parmValue[1], 15099.0);
  ASSERT_NE(c.estimation.diffuseEstimates, nullptr);
  double after = 0;
  ASSERT_EQ(ssm::sspEvalAtFixedParms(c, &after), 0);
  EXPECT_DOUBLE_EQ(after, atEstimate);
}

// A parameter estimated at 0 repeats it on its line; without parameters or an output manager
// there is no grid.
TEST(SspLikelihoodGrid, DegenerateCases) {
  TrendModel model(kNile);
  model.irregularVariance = 15099.0;
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  ASSERT_EQ(c.estimation.parmCount, 1);
  EXPECT_EQ(ssm::sspLikelihoodGrid(c, ssm::sspEvalAtFixedParms), 1);  // no manager
  testing_output::OutputCapture out;
  ssm::SspOutputManager output{};
  output.manager = out.manager;
  output.context = &c;
  c.output.outputRecord = &output;
  c.estimation.parmValue[0] = 0.0;
  std::vector<double> lower = {-1.0}, upper = {1e300};  // so that 0 lies inside the bounds
  c.estimation.parmLower = lower.data();
  c.estimation.parmUpper = upper.data();
  EXPECT_EQ(ssm::sspLikelihoodGrid(c, ssm::sspEvalAtFixedParms), 0);
  ASSERT_EQ(out.plotDataList.size(), 1u);  // one line, no pair
  const auto& x = out.plotDataList[0].column("X1")->values;
  ASSERT_EQ(x.size(), 49u);
  for (double v : x) EXPECT_EQ(v, 0.0);
  c.estimation.parmCount = 0;
  EXPECT_EQ(ssm::sspLikelihoodGrid(c, ssm::sspEvalAtFixedParms), 1);
}

}  // namespace
}  // namespace ssm_engine_test
