// The start values table's rows: the regression part's variances move ahead of the
// autoregression and the cycles; everything else keeps the estimates' order, fixed values are
// left out.
#include "procs/ucm/initial_parameter_order.h"

#include <gtest/gtest.h>

#include "engines/ucm/work_model.h"

namespace {

using ucm::UcpParameterOut;

UcpParameterOut estimate(int32_t kind, bool estimated = true) {
  UcpParameterOut p;
  p.kind = kind;
  p.estimated = estimated;
  return p;
}

TEST(UcmInitialParameterOrderTest, RegressionVariancesComeBeforeTheAutoregressionAndCycles) {
  // The estimates' order: irregular, level, autoregression, a cycle, a random group, a spline
  // regressor, a spline season, a fixed value, a second random group.
  const std::vector<UcpParameterOut> parameters = {
      estimate(kParamIrregularVariance),    estimate(kParamIrregularArma),
      estimate(kParamLevelVariance),        estimate(kParamAutoregDamping),
      estimate(kParamAutoregVariance),      estimate(kParamCycleDamping),
      estimate(kParamCycleFrequency),       estimate(kParamCycleVariance),
      estimate(kParamRandomInputVariance),  estimate(kParamRandomSplineVariance),
      estimate(kParamRandomSeasonSplineVariance), estimate(kParamSlopeVariance, false),
      estimate(kParamRandomInputVariance)};
  const std::vector<size_t> want = {0, 1, 2, 10, 8, 12, 9, 3, 4, 5, 6, 7};
  EXPECT_EQ(ucm::ucpInitialParameterOrder(parameters), want);

  // A model without those parts keeps its order; dependent lags and kinds the table does not
  // name come last.
  const std::vector<UcpParameterOut> plain = {estimate(kParamDepLag), estimate(99),
                                              estimate(kParamSeasonVariance),
                                              estimate(kParamLevelVariance)};
  EXPECT_EQ(ucm::ucpInitialParameterOrder(plain), (std::vector<size_t>{3, 2, 0, 1}));
}

}  // namespace
