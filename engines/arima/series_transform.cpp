// The array forms of the series transforms (forward and point inverse), the LOGIT scale of a
// series and the normal weight table that the integrating inverses use. The forecast inverses
// are in transform_inverse_closed.cpp, transform_inverse_integrated.cpp and
// inverse_forecasts.cpp.
#include "engines/arima/series_transform.h"

#include <cmath>

#include "engines/arima/transform_points.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace {

using arm_transform::PointStatus;

// A given parameter must be a number; the missing value means "not given".
bool usableParameter(int32_t code, double parameter) {
  return !arm_transform::isTransformCode(code) || rtIsMissing(parameter) ||
         std::isfinite(parameter);
}

// Applies one point map to every value. A missing input stays missing without a flag (LOGIT
// keeps its own missing code); any other value the map cannot take becomes missing and flags.
template <typename PointMap>
int32_t mapSeries(const double* source, int64_t count, int32_t code, double parameter,
                  double* destination, PointMap map) {
  if (count <= 0 || source == nullptr || destination == nullptr) return -1;
  if (!usableParameter(code, parameter)) return -1;
  if (!arm_transform::isTransformCode(code)) {
    for (int64_t i = 0; i < count; ++i) destination[i] = source[i];
    return 0;
  }
  const double effective = arm_transform::effectiveParameter(code, parameter);
  int32_t result = 0;
  for (int64_t i = 0; i < count; ++i) {
    const double x = source[i];
    if (rtIsMissing(x)) {
      destination[i] = code == kArmTransformLogit ? x : kRtMissing;
      continue;
    }
    double out = 0.0;
    if (!std::isfinite(x) || map(code, effective, x, &out) != PointStatus::kOk) {
      destination[i] = kRtMissing;
      result = 1;
      continue;
    }
    destination[i] = out;
  }
  return result;
}

}  // namespace

int32_t armTransformSeries(const double* source, int64_t count, int32_t code, double parameter,
                           double* destination) {
  return mapSeries(source, count, code, parameter, destination, arm_transform::forwardPoint);
}

int32_t armInverseTransform(const double* source, int64_t count, int32_t code, double parameter,
                            double* destination) {
  return mapSeries(source, count, code, parameter, destination,
                   [](int32_t c, double p, double z, double* y) {
                     return arm_transform::inversePoint(c, p, z, false, y);
                   });
}

int32_t armLogitScale(const double* values, int64_t count, double* scale) {
  constexpr double kLn10 = 2.302585092994046;
  if (scale == nullptr) return -1;
  *scale = kRtMissing;
  if (values == nullptr || count <= 0) return -1;
  double largest = 0.0;
  for (int64_t i = 0; i < count; ++i) {
    if (!rtIsMissing(values[i]) && values[i] > largest) largest = values[i];
  }
  if (largest <= kRtSqrtSmallestRounded || !std::isfinite(largest)) return -1;
  int32_t status = 0;
  const double power = rtPowInt(10.0, std::ceil(std::log(largest) / kLn10), &status);
  if (status != kRtPowOk) return -1;
  *scale = 0.999999 / power;
  return 0;
}

int32_t armStandardNormalWeights(double* table) {
  return armNormalWeights(kArmStandardWeightCount, kArmStandardNodesPerSd, table);
}

int32_t armNormalWeights(int32_t n, int32_t b, double* table) {
  if (n < 1 || b < 1 || table == nullptr) return -1;
  const double first = kIvlInvSqrtTwoPi / b;
  const double step = 1.0 / b;
  table[0] = first;
  double node = 0.0;
  for (int32_t k = 1; k <= n; ++k) {
    node += step;
    table[k] = std::exp(-node * node / 2.0) * first;
  }
  return 0;
}
