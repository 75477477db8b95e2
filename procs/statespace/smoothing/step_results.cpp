// Per-value results of the filter and smoother callbacks, shared by both run paths.
#include "procs/statespace/smoothing/step_results.h"

#include <algorithm>

#include "runtime/missing.h"

namespace ssm {

bool sspValuesOfTime(const int64_t* offsets, int32_t times, int32_t t, int64_t* first,
                     int32_t* count) {
  if (offsets == nullptr || t < 0 || t >= times) return false;
  *first = offsets[t];
  *count = static_cast<int32_t>(offsets[t + 1] - offsets[t]);
  return true;
}

void sspStorePredictions(const FilterStepOutputs& outputs, int32_t collapsed, int64_t first,
                         int32_t count, const SspPredictionArrays& out) {
  if (out.value == nullptr || out.variance == nullptr || out.residual == nullptr) return;
  count = std::min(count, outputs.seriesCount);
  const bool known = collapsed != 0;
  for (int32_t j = 0; j < count; ++j) {
    out.value[first + j] = known ? outputs.predictions[j] : kRtMissing;
    out.variance[first + j] = known ? outputs.variances[j] : kRtMissing;
    out.residual[first + j] = known ? outputs.errors[j] : kRtMissing;
  }
}

void sspStoreAuxResiduals(const ObservationDisturbances& record, int64_t first, int32_t count,
                          const SspAuxResidualArrays& out) {
  if (out.aoEstimate == nullptr || out.aoVariance == nullptr) return;
  count = std::min(count, record.seriesCount);
  const bool irregular = out.irregularValue != nullptr && out.irregularVariance != nullptr;
  for (int32_t j = 0; j < count; ++j) {
    const int64_t v = first + j;
    if (irregular) {
      out.irregularValue[v] = record.noise[j];
      out.irregularVariance[v] = record.noiseVariance[j];
    }
    // The additive outlier at this value: u / D with variance 1 / D, which for a regression is
    // the deleted residual e / (1 - h) with variance sigma^2 / (1 - h); none where D is not
    // positive (a missing value, or one the model fits exactly).
    const double D = record.D[j];
    out.aoEstimate[v] = D > 0 ? record.u[j] / D : kRtMissing;
    out.aoVariance[v] = D > 0 ? 1.0 / D : kRtMissing;
  }
}

}  // namespace ssm
