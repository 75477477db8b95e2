/*
 * Classifies a START series in one pass, the first offending row deciding the code.
 */
#include "procs/statespace/model/start_series.h"

#include "runtime/missing.h"

namespace ssm {

int32_t sspCheckStartIndicator(const double* values, int32_t count) {
  bool allOnes = true, allZeros = true;
  for (int32_t t = 0; t < count; ++t) {
    const double value = values[t];
    if (rtIsMissing(value)) return -2;
    if (value != 0.0 && value != 1.0) return -1;
    if (value == 1.0 && t > 0 && values[t - 1] == 1.0) return -3;
    allOnes = allOnes && value == 1.0;
    allZeros = allZeros && value == 0.0;
  }
  // Consecutive 1s already returned -3, so only a single 1 or an empty series gets here as all
  // ones.
  if (allOnes) return 1;
  if (allZeros) return 2;
  return 0;
}

}  // namespace ssm
