// The per-value results that the filter and the smoother hand to the result callbacks of both
// run paths: the one-step predictions of a time point, and the additive-outlier estimates and
// smoothed irregulars of the smoother's time point. Plain arrays indexed by response value.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// The response values of time point t of the `times` a run has: the first and the count, from
// the flat layout's `offsets` (times + 1 of them; value i of time t at offsets[t] + i). False
// for a time outside the sample or without offsets.
bool sspValuesOfTime(const int64_t* offsets, int32_t times, int32_t t, int64_t* first,
                     int32_t* count);

struct SspPredictionArrays {
  double* value = nullptr;
  double* variance = nullptr;
  double* residual = nullptr;
};

// Copies the predictions, their error variances and errors of `count` values (at most the
// step's series) to [first, first + count); missing while the diffuse part has not collapsed.
void sspStorePredictions(const FilterStepOutputs& outputs, int32_t collapsed, int64_t first,
                         int32_t count, const SspPredictionArrays& out);

struct SspAuxResidualArrays {
  double* aoEstimate = nullptr;
  double* aoVariance = nullptr;
  double* irregularValue = nullptr;  // null: not kept
  double* irregularVariance = nullptr;
};

// The additive-outlier estimate u / D with variance 1 / D of each value (missing where D is not
// positive) and, when kept, the smoothed irregular with its variance.
void sspStoreAuxResiduals(const ObservationDisturbances& record, int64_t first, int32_t count,
                          const SspAuxResidualArrays& out);

}  // namespace ssm
