// Likelihood grids of a fitted model: the Nile local level model built at statsmodels'
// estimates (its search parameters are half the log variances), its grids against statsmodels'
// log likelihood at the variances of the grid points (ucm_likelihood_grid_reference.py), and
// the model back at the estimates afterwards, its profiled scale included.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/ucm_model_fixture.h"
#include "output_capture.h"
#include "procs/ucm/output_likelihood_grid.h"

namespace {

using namespace ucm;

class UcmFittedGridTest : public ucmtest::ModelTest {};

TEST_F(UcmFittedGridTest, NileGridsAgreeWithStatsmodels) {
  UcmDescription* d =
      describe(R"(<UCMSpec version="1" name="m"><Irregular initialVariance="15098.52345"/>)"
               R"(<Level initialVariance="1469.174363"/></UCMSpec>)");
  ASSERT_NE(d, nullptr);
  UcmStateSpace* s = buildForValues(d, test_support::exampleSeries("nile.csv"));
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  ASSERT_EQ(m.paramCount, 2);
  const double irregular = m.freeParams[0], level = m.freeParams[1];
  EXPECT_NEAR(irregular, 0.5 * std::log(15098.52345), 1e-9);

  testing_output::OutputCapture out;
  ucpPlotFittedLikelihoodGrid(out.manager, m);
  ASSERT_EQ(out.plotDataList.size(), 3u);  // two lines and the pair
  EXPECT_EQ(out.figureTitles.size(), 3u);
  const auto& line1 = out.plotDataList[0].column("Y")->values;
  const auto& line2 = out.plotDataList[1].column("Y")->values;
  const auto& pair = out.plotDataList[2].column("Y")->values;
  ASSERT_EQ(line1.size(), 49u);
  ASSERT_EQ(line2.size(), 49u);
  ASSERT_EQ(pair.size(), 361u);
  const struct {
    const std::vector<double>* values;
    size_t index;
    double want;
  } cases[] = {
      {&line1, 24, -541.5707103}, {&line1, 0, -1301.743936},  {&line1, 12, -1110.737434},
      {&line1, 36, -708.6736424}, {&line1, 48, -935.8801811}, {&line2, 0, -570.6193467},
      {&line2, 48, -709.2660491}, {&pair, 0, -1691.035731},   {&pair, 18 * 19 + 13, -655.5343661}};
  for (const auto& c : cases) EXPECT_NEAR((*c.values)[c.index], c.want, 1e-6) << c.index;

  // Back at the estimates: the parameters and the likelihood there.
  EXPECT_EQ(m.freeParams[0], irregular);
  EXPECT_EQ(m.freeParams[1], level);
  double objective = 0;
  ASSERT_EQ(ucmLikelihood(m, &objective), 0);
  EXPECT_NEAR(objective, 541.5707103, 1e-6);
}

// With the scale profiled out every grid point's pass stores its own scale estimate in the
// model's scale slot; after the grid the slot holds the estimate's scale again (the forecasts
// and the printed variances read it).
TEST_F(UcmFittedGridTest, TheProfiledScaleIsThatOfTheEstimatesAfterTheGrid) {
  UcmDescription* d = describe(R"(<UCMSpec version="1" name="m"><Irregular/><Level/></UCMSpec>)");
  ASSERT_NE(d, nullptr);
  UcmStateSpace* s = buildForEstimation(d, test_support::exampleSeries("nile.csv"));
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  ASSERT_EQ(m.scaleProfiled, 1);
  ASSERT_NE(m.profiledScale, nullptr);
  double objective = 0;
  ASSERT_EQ(ucmLikelihood(m, &objective), 0);
  const double scale = *m.profiledScale, value = m.scaleValue;
  const std::vector<double> estimates(m.freeParams, m.freeParams + m.paramCount);

  testing_output::OutputCapture out;
  ucpPlotFittedLikelihoodGrid(out.manager, m);
  ASSERT_FALSE(out.plotDataList.empty());
  EXPECT_EQ(std::vector<double>(m.freeParams, m.freeParams + m.paramCount), estimates);
  EXPECT_DOUBLE_EQ(*m.profiledScale, scale);
  EXPECT_DOUBLE_EQ(m.scaleValue, value);
}

}  // namespace
