// The inverse transforms of smoothing predictions.
#include "engines/esm/forecast_inverse.h"

#include <algorithm>
#include <vector>

#include "runtime/missing.h"

int32_t esmInversePredictions(const SeriesTransform& transform, EsmInverse inverse,
                              const double* table, double* predicted, double* stdError,
                              int32_t count) {
  if (inverse == EsmInverse::kPoint) {
    return armInverseTransform(predicted, count, transform.code, transform.parameter, predicted);
  }
  if (stdError == nullptr) return -1;
  // The inverses read the table only once it is filled; a copy keeps the caller's read-only.
  std::vector<double> weights(kArmStandardWeightCount + 1, kRtMissing);
  if (table != nullptr) std::copy_n(table, weights.size(), weights.begin());
  const auto inverseOf = inverse == EsmInverse::kMedian ? armInverseMedian : armInverseMean;
  return inverseOf(predicted, stdError, count, transform.code, transform.parameter,
                   kArmStandardWeightCount, kArmStandardNodesPerSd, weights.data(), predicted,
                   stdError);
}
