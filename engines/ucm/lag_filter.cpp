// The lag filter runs each numerator factor backwards in time (so that lagged inputs are read
// before they are overwritten) and each denominator factor forwards (reading its own outputs);
// the pre-sample level follows the gains of the factors, so a series that starts at a level
// keeps that level through the filter.
#include "engines/ucm/lag_filter.h"

#include <cmath>
#include <cstring>

#include "engines/ucm/ucm_status.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_symmetric.h"

namespace {

double coefficientSum(const UvFilter& factor) {
  double sum = 0.0;
  for (int32_t k = 0; k < factor.termCount; ++k) sum += factor.coefficients[k];
  return sum;
}

}  // namespace

int32_t ucmLagFilterSeries(double x, const double* y, int32_t T, int32_t numeratorCount,
                           const UvFilter* numerators, int32_t denominatorCount,
                           const UvFilter* denominators, int32_t gainFlag, double g, double* z) {
  const double* in = y;
  for (int32_t i = 0; i < numeratorCount; ++i) {
    const UvFilter& factor = numerators[i];
    const double gain = i == 0 && gainFlag == 1 ? g : 1.0;
    for (int32_t t = T - 1; t >= 0; --t) {
      double value = in[t] * gain;
      for (int32_t k = 0; k < factor.termCount; ++k) {
        const int32_t lag = factor.lags[k];
        if (lag <= t) {
          value -= factor.coefficients[k] * in[t - lag];
        } else if (x != 0.0) {
          value -= factor.coefficients[k] * x;
        } else {
          break;
        }
      }
      z[t] = value;
    }
    x *= gain - coefficientSum(factor);
    in = z;
  }
  for (int32_t j = 0; j < denominatorCount; ++j) {
    const UvFilter& factor = denominators[j];
    const double s = 1.0 - coefficientSum(factor);
    if (s != 0.0) {
      x /= s;
    } else if (x != 0.0) {
      return kUcmLagFilterFailed;
    }
    for (int32_t t = 0; t < T; ++t) {
      double value = in[t];
      for (int32_t k = 0; k < factor.termCount; ++k) {
        const int32_t lag = factor.lags[k];
        if (lag <= t) {
          value += factor.coefficients[k] * z[t - lag];
        } else if (x != 0.0) {
          value += factor.coefficients[k] * x;
        } else {
          break;
        }
      }
      if (!(std::fabs(value) <= kRtSqrtLargestRounded)) return kUcmLagFilterFailed;
      z[t] = value;
    }
    in = z;
  }
  if (numeratorCount <= 0 && denominatorCount <= 0 && z != y && T > 0)
    std::memcpy(z, y, sizeof(double) * T);
  return 0;
}

int32_t ucmSymInverseInPlace(double* A, int32_t m, double* work, double tol, char* pivotFlags) {
  if (m <= 0) return 0;
  double* inverse = work + 2 * int64_t{m};
  const int32_t deficiency =
      ssnSymGeneralInverse(A, m, inverse, nullptr, nullptr, tol, work, pivotFlags, 1);
  std::memcpy(A, inverse, sizeof(double) * (int64_t{m} * (m + 1) / 2));
  return deficiency;
}
