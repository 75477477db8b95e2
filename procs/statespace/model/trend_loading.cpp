// The TREND part of an observation's state loading row.
#include "procs/statespace/model/trend_loading.h"

#include <algorithm>

namespace ssm {
namespace {

// An ARMA trend whose differenced part is carried without diffuse columns keeps the observed
// element after the differencing states.
int32_t armaFirstOffset(const SspTrendArmaTerm* term) {
  if (term == nullptr) return 0;
  const int32_t differencing = term->d + term->seasonLength * term->sd;
  return term->differencedNotDiffuse != 0 && differencing > 0 ? term->stateSpan - differencing
                                                              : 0;
}

}  // namespace

void sspWriteTrendLoading(const SspTrendLoadingShape& shape, const double* c, double* row) {
  const int32_t count = std::max(shape.seriesCount, 1);
  for (int32_t k = 0; k < count; ++k) {
    switch (shape.kind) {
      case kSspTrendRandomWalk:
        row[k] = c[k];
        break;
      case kSspTrendLocalLinear:
      case kSspTrendDampedLocalLinear:
        row[2 * k] = c[k];
        break;
      case kSspTrendPolySpline:
        row[k * shape.order] = c[k];
        break;
      case kSspTrendDecay:
      case kSspTrendDecayOu:
      case kSspTrendGrowth:
      case kSspTrendGrowthOu:
        row[2 * k] = row[2 * k + 1] = c[k];
        break;
      case kSspTrendArma: {
        const int32_t width = shape.arma != nullptr ? shape.arma->stateSpan : 1;
        row[armaFirstOffset(shape.arma) + k * width] = c[k];
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace ssm
