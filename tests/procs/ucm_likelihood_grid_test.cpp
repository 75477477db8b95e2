// Likelihood grids around the estimates of a two-parameter objective with a closed form:
// which points each grid holds, its values, the graphs, and the parameter vector restored.
#include <gtest/gtest.h>

#include <cmath>

#include "output_capture.h"
#include "procs/ucm/output_likelihood_grid.h"

namespace {

using namespace ucm;

// Negative log likelihood 10 + (t1 - 1)^2 / 0.02 + (t2 - 2)^2 / 0.08, its minimum at (1, 2).
UcpLikelihoodModel quadratic() {
  UcpLikelihoodModel m;
  m.theta = {1, 2};
  m.lower = {0, 0};
  m.upper = {1.5, 10};
  m.objective = [](const std::vector<double>& t) {
    return 10 + (t[0] - 1) * (t[0] - 1) / 0.02 + (t[1] - 2) * (t[1] - 2) / 0.08;
  };
  return m;
}

TEST(UcmLikelihoodGridTest, LinesAndPairsAroundTheEstimates) {
  testing_output::OutputCapture out;
  auto rowsOf = [&]() {
    std::vector<size_t> rows;
    for (const host::PlotData& d : out.plotDataList) rows.push_back(d.column("Y")->values.size());
    return rows;
  };
  UcpLikelihoodModel m = quadratic();
  ucpPlotLikelihoodGrid(out.manager, m);
  // Parameter 1 in steps of 0.04 stops below its upper bound 1.5 (i = -24..12); parameter 2
  // in steps of 0.08 keeps all 49 points; the pair keeps all 19 x 19.
  EXPECT_EQ(rowsOf(), (std::vector<size_t>{37, 49, 361}));
  EXPECT_EQ(out.figureTitles.size(), 3u);
  EXPECT_EQ(m.theta, (std::vector<double>{1, 2}));
  const host::PlotData& line = out.plotDataList[0];
  const auto& x = line.column("X1")->values;
  const auto& y = line.column("Y")->values;
  EXPECT_NEAR(x.front(), 0.04, 1e-12);
  EXPECT_NEAR(x.back(), 1.48, 1e-12);
  EXPECT_NEAR(y[24], -10, 1e-12);  // the estimate
  EXPECT_NEAR(y[0], -(10 + 0.96 * 0.96 / 0.02), 1e-9);
  const host::PlotData& pair = out.plotDataList[2];
  EXPECT_NEAR(pair.column("X2")->values[1], 2 - 8 * 0.08, 1e-12);
  EXPECT_NEAR(pair.column("Y")->values[180], -10, 1e-12);  // the centre of the 19 x 19 grid

  // A parameter estimated at 0 repeats its estimate; one on its bound loses the outer side.
  out.plotDataList.clear();
  UcpLikelihoodModel edge = quadratic();
  edge.theta = {0.5, 10};
  edge.lower = {-1, 0};
  edge.upper = {1, 10};
  ucpPlotLikelihoodSlice(out.manager, edge, 1, 2, 2);
  EXPECT_EQ(rowsOf(), std::vector<size_t>{24});
  edge.theta = {0, 5};
  ucpPlotLikelihoodSlice(out.manager, edge, 1, 1, 2);
  EXPECT_EQ(rowsOf().back(), 49u);
}

}  // namespace
