// The start values table's row order, by parameter kind.
#include "procs/ucm/initial_parameter_order.h"

#include <algorithm>

#include "engines/ucm/work_model.h"

namespace ucm {
namespace {

// The table's groups in order: the irregular with its ARMA coefficients, the level, the slope,
// the seasons, the block seasons, the spline seasons, the random regressor groups, the spline
// regressors, the autoregression (damping, then variance), the cycles (each cycle's own
// parameters as reported), the dependent lags, then anything else.
int32_t rankOf(int32_t kind) {
  switch (kind) {
    case kParamIrregularVariance:
    case kParamIrregularArma:
      return 0;
    case kParamLevelVariance:
      return 1;
    case kParamSlopeVariance:
      return 2;
    case kParamSeasonVariance:
    case kParamHarmonicSeasonVariance:
      return 3;
    case kParamBlockSeasonVariance:
      return 4;
    case kParamRandomSeasonSplineVariance:
      return 5;
    case kParamRandomInputVariance:
      return 6;
    case kParamRandomSplineVariance:
      return 7;
    case kParamAutoregDamping:
      return 8;
    case kParamAutoregVariance:
      return 9;
    case kParamCycleDamping:
    case kParamCycleFrequency:
    case kParamCycleVariance:
      return 10;
    case kParamDepLag:
      return 11;
    default:
      return 12;
  }
}

}  // namespace

std::vector<size_t> ucpInitialParameterOrder(const std::vector<UcpParameterOut>& parameters) {
  std::vector<size_t> order;
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].estimated) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&parameters](size_t a, size_t b) {
    return rankOf(parameters[a].kind) < rankOf(parameters[b].kind);
  });
  return order;
}

}  // namespace ucm
