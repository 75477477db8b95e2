// The scalar maps behind the series transforms. Powers go through the non-trapping rtPowInt,
// whose error status marks a value that cannot be computed; exponentials are checked against
// the exponent limit before they are taken, so nothing here can trap.
#include "engines/arima/transform_points.h"

#include <cmath>

#include "engines/arima/series_transform.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"

namespace arm_transform {
namespace {

// Near zero the form (y^λ - 1)/λ subtracts two almost equal numbers: at λ = 1e-8 and y = e about
// half of a double's digits are already gone. The forward map, the inverse, the slope and the pole
// test share this one limit, so they change form at the same λ and stay consistent with each
// other.
constexpr double kLogLambdaLimit = 1e-8;  // below it the Box-Cox forms are the logarithm

// λ³ for the shifted Box-Cox inverse, or false when the power fails.
bool lambdaCubed(double lambda, double* cube) {
  int32_t status = 0;
  *cube = rtPowInt(lambda, 3.0, &status);
  return status == kRtPowOk;
}

// The base λz + 1 (shifted form: λz + 1 - λ³) of the Box-Cox inverse.
bool boxCoxBase(int32_t code, double lambda, double z, double* base) {
  // The cube stays 0 for the plain Box-Cox form, so one expression below serves both forms.
  double cube = 0.0;
  if (code == kArmTransformShiftedBoxCox && !lambdaCubed(lambda, &cube)) return false;
  *base = lambda * z + 1.0 - cube;
  return std::isfinite(*base);
}

// On failure the output is left untouched, so callers must test the status before they read it.
PointStatus finish(double value, double* out) {
  if (!std::isfinite(value)) return PointStatus::kOutside;
  *out = value;
  return PointStatus::kOk;
}

}  // namespace

double guardedDivide(double a, double d) {
  if (rtIsMissing(a) || rtIsMissing(d)) return kRtMissing;
  return rtRatioOverflows(a, d) ? rtOverflowedRatio(a, d) : a / d;
}

double guardedExp(double x) { return x < kArmExpUnderflow ? 0.0 : std::exp(x); }

double effectiveParameter(int32_t code, double parameter) {
  if (!rtIsMissing(parameter)) return parameter;
  if (code == kArmTransformLog || code == kArmTransformSqrt) return 0.0;
  if (code == kArmTransformLogit) return 1.0;
  return parameter;
}

bool isTransformCode(int32_t code) {
  // A range test, so it holds only while the transform codes stay contiguous between these two.
  return code >= kArmTransformLog && code <= kArmTransformShiftedBoxCox;
}

PointStatus forwardPoint(int32_t code, double parameter, double y, double* z) {
  switch (code) {
    case kArmTransformLog: {
      const double t = y + parameter;
      // Written as a negated comparison so that a not-a-number sum is rejected too.
      if (!(t > 0.0)) return PointStatus::kOutside;
      return finish(std::log(t), z);
    }
    case kArmTransformSqrt: {
      const double t = y + parameter;
      if (!(t >= 0.0)) return PointStatus::kOutside;
      return finish(std::sqrt(t), z);
    }
    case kArmTransformLogit: {
      const double e = parameter * y;
      const double r = guardedDivide(e, 1.0 - e);
      // The odds are positive only for 0 < e < 1. With parameter 0.01 and y = 80, e = 0.8, r = 0.8
      // / 0.2 = 4 and z = ln 4. With e = 1.5, r = -3 and the value is refused.
      if (rtIsMissing(r) || !(r > 0.0)) return PointStatus::kOutside;
      return finish(std::log(r), z);
    }
    case kArmTransformBoxCox:
    case kArmTransformShiftedBoxCox: {
      if (rtIsMissing(parameter)) return finish(y, z);
      if (std::fabs(parameter) < kLogLambdaLimit) {
        if (!(y > 0.0)) return PointStatus::kOutside;
        return finish(std::log(y), z);
      }
      int32_t status = 0;
      const double p = rtPowInt(y, parameter, &status);
      if (status != kRtPowOk) return PointStatus::kOutside;
      double value = guardedDivide(p - 1.0, parameter);
      // guardedDivide saturates at the bound instead of failing, so the strict comparison is what
      // turns a saturated quotient into a refusal here, unlike LOGIT, which accepts it.
      if (!(std::fabs(value) < kArmOverflowBound)) return PointStatus::kOutside;
      if (code == kArmTransformShiftedBoxCox) {
        const double square = rtPowInt(parameter, 2.0, &status);
        if (status != kRtPowOk) return PointStatus::kOutside;
        // The added λ² becomes λ³ once the inverse multiplies by λ, and boxCoxBase takes it off
        // again. For λ = 0.5 and y = 4, z = 2 + 0.25, the base is 1.125 + 1 - 0.125 = 2, and 2² =
        // 4.
        value += square;
      }
      return finish(value, z);
    }
    default:
      return finish(y, z);
  }
}

PointStatus inversePoint(int32_t code, double parameter, double z, bool reportTruncation,
                         double* y) {
  switch (code) {
    case kArmTransformLog:
      // guardedExp covers only the low end, so the upper limit has to be tested before the call.
      if (z > kArmExpLimit) return PointStatus::kOutside;
      return finish(guardedExp(z) - parameter, y);
    case kArmTransformSqrt:
      if (std::fabs(z) > kArmOverflowBound) return PointStatus::kOutside;
      return finish(z * z - parameter, y);
    case kArmTransformLogit: {
      double level;
      // For large positive z the exponential is negligible and the level is 1; for large negative
      // z it would overflow, and the level is 0.
      if (-z < kArmExpUnderflow) {
        level = 1.0;
      } else if (-z > kArmExpLimit) {
        level = 0.0;
      } else {
        level = 1.0 / (1.0 + std::exp(-z));
      }
      return finish(guardedDivide(level, parameter), y);
    }
    case kArmTransformBoxCox:
    case kArmTransformShiftedBoxCox: {
      if (rtIsMissing(parameter)) return finish(z, y);
      if (std::fabs(parameter) < kLogLambdaLimit) {
        if (z > kArmExpLimit) return PointStatus::kOutside;
        return finish(guardedExp(z), y);
      }
      double base = 0.0;
      if (!boxCoxBase(code, parameter, z, &base)) return PointStatus::kOutside;
      // An even power would hide a negative base: for λ = 0.5 and z = -3 the base is -0.5, and
      // squaring it gives a plausible 0.25.
      if (reportTruncation && base <= 0.0 && parameter > 0.0 && parameter != 1.0) {
        return PointStatus::kTruncated;
      }
      int32_t status = 0;
      const double value = rtPowInt(base, 1.0 / parameter, &status);
      if (status != kRtPowOk) return PointStatus::kOutside;
      return finish(value, y);
    }
    default:
      return finish(z, y);
  }
}

bool boxCoxPoleBetween(int32_t code, double lambda, double from, double to) {
  if (code != kArmTransformBoxCox && code != kArmTransformShiftedBoxCox) return false;
  if (rtIsMissing(lambda) || !(lambda <= -kLogLambdaLimit)) return false;
  double baseFrom = 0.0;
  double baseTo = 0.0;
  // A base that cannot be formed is left to the point inverse, which fails there.
  if (!boxCoxBase(code, lambda, from, &baseFrom) || !boxCoxBase(code, lambda, to, &baseTo)) {
    return false;
  }
  // A base of exactly zero counts as neither sign, so touching the pole is reported as well as
  // crossing it. For λ = -0.5 the pole is at 2: going from 1 to 3 takes the base from 0.5 to -0.5,
  // though the inverse at 3 is a finite 4 and would not reveal it.
  const bool bothPositive = baseFrom > 0.0 && baseTo > 0.0;
  const bool bothNegative = baseFrom < 0.0 && baseTo < 0.0;
  return !bothPositive && !bothNegative;
}

PointStatus inverseSlope(int32_t code, double parameter, double z, double* slope) {
  switch (code) {
    case kArmTransformLog:
      if (z > kArmExpLimit) return PointStatus::kOutside;
      return finish(guardedExp(z), slope);
    case kArmTransformSqrt:
      return finish(2.0 * std::fabs(z), slope);
    case kArmTransformLogit: {
      // L(1 - L) = e^-|z| / (1 + e^-|z|)², symmetric in z and free of cancellation.
      const double tail = -std::fabs(z) < kArmExpUnderflow ? 0.0 : std::exp(-std::fabs(z));
      const double density = tail / ((1.0 + tail) * (1.0 + tail));
      // The absolute value covers a negative scale parameter.
      return finish(std::fabs(guardedDivide(density, parameter)), slope);
    }
    case kArmTransformBoxCox:
    case kArmTransformShiftedBoxCox: {
      if (rtIsMissing(parameter)) return finish(1.0, slope);
      if (std::fabs(parameter) < kLogLambdaLimit) {
        if (z > kArmExpLimit) return PointStatus::kOutside;
        return finish(guardedExp(z), slope);
      }
      double base = 0.0;
      if (!boxCoxBase(code, parameter, z, &base)) return PointStatus::kOutside;
      int32_t status = 0;
      // Differentiating base^(1/λ) brings down 1/λ, which cancels the inner factor λ, and the λ³
      // shift is constant, so only the power remains. For plain Box-Cox with λ = 0.5 and z = 2,
      // the slope is 2^1 = 2.
      const double value = rtPowInt(base, 1.0 / parameter - 1.0, &status);
      if (status != kRtPowOk) return PointStatus::kOutside;
      return finish(std::fabs(value), slope);
    }
    default:
      return finish(1.0, slope);
  }
}

}  // namespace arm_transform
