// Scalar building blocks of the series transforms: the guarded division, the guarded
// exponential, and the forward and inverse maps of one value. The array operations of
// series_transform.h and the forecast inverses are written over these.
#pragma once

#include <cstdint>

namespace arm_transform {

// Outcome of one point map.
enum class PointStatus {
  kOk,         // the value was produced
  kOutside,    // the input lies outside the map's domain (or a power failed): no value
  kTruncated,  // Box-Cox inverse only: the base λz + 1 (- λ³) is not positive
};

// a / d guarded against overflow: missing when a or d is missing; ±B (sign of a·d, of a when
// d = 0) when |d| < 1 and |a| >= |d|·B, 0 when a is 0 there; otherwise a / d. Unlike
// rtGuardedRatio it saturates at ±B (B = kArmOverflowBound, the same guard) instead of giving
// .I, .M or missing, since a transform goes on with a finite value (LOGIT of s·y = 1 is ln B),
// and a not-a-number operand passes through as a / d.
double guardedDivide(double a, double d);

// e^x for x at most the exponent limit (the caller checks); 0 below the underflow argument.
double guardedExp(double x);

// The parameter with its default for a missing one: shift 0 for LOG and SQRT, scale 1 for
// LOGIT; the Box-Cox forms keep a missing lambda (the values then pass unchanged).
double effectiveParameter(int32_t code, double parameter);

// True when the code is one of the transforms 1 to 5.
bool isTransformCode(int32_t code);

// Forward map of one non-missing, finite value with the effective parameter.
PointStatus forwardPoint(int32_t code, double parameter, double y, double* z);

// Point inverse of one non-missing, finite value with the effective parameter. For the Box-Cox
// forms with λ > 0, kTruncated is reported only when `reportTruncation` is set (a non-positive
// base, where the back-transformed value has come down to 0, whose power would otherwise be
// taken, as the point inverse does); λ = 1 is never truncated, since then the inverse is
// defined on both sides of a zero base.
PointStatus inversePoint(int32_t code, double parameter, double z, bool reportTruncation,
                         double* y);

// True for the Box-Cox forms with λ < 0 when the base λx + 1 (- λ³) is zero at `from` or `to`
// or changes sign between them: the inverse has its pole there, where the back-transformed value
// goes to infinity.
bool boxCoxPoleBetween(int32_t code, double lambda, double from, double to);

// |g'(z)| of the point inverse g at z (delta-method factor); kOutside when it cannot be formed.
PointStatus inverseSlope(int32_t code, double parameter, double z, double* slope);

}  // namespace arm_transform
