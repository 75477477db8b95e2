// The five transform families between free values θ and UCM model values x, and the six
// prototype records built from them. Formulas are written in forms that neither cancel nor
// overflow inside the optimizer's bounds; each is algebraically the family's closed form.
#include "engines/ucm/param_transform.h"

#include <cmath>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Model-scale limits from which the θ bounds are derived.
constexpr double kVarianceUpper = 5.643803094122288e102;   // cube root of the largest double
constexpr double kVarianceLower = 2.812644285236322e-102;  // ≈ cube root of 1000 × DBL_MIN
constexpr double kFrequencyUpper = 3.141592643053081;      // π − 2^-26.5
constexpr double kDampingUpper = 0.9999997892657575;       // 1 − 20·2^-26.5
// Lowest θ of a cycle damping factor, stored as it stands (ten times 2^-26.5): the factor
// θ/sqrt(1 + θ²) stays positive.
constexpr double kCycleDampingFreeLower = 1.0536712127723511e-7;
// θ bound of a dependent-lag coefficient: the cube root of the largest double over 1000.
constexpr double kDepLagBound = 5.643803094122287e99;
// Largest double below 1 (1 − 2^-53): a bounded model value never rounds to ±1.
constexpr double kBelowOne = 0.99999999999999989;

// What a model-to-free function gives for a value outside its family's domain: a missing
// input keeps its code, anything else becomes the ordinary missing value.
double outsideDomain(double x) { return rtIsMissing(x) ? x : kRtMissing; }

// ---- 0 identity: x = θ ----
double identity(double value) { return value; }
double one(double) { return 1.0; }
double zero(double) { return 0.0; }

// ---- 1 exponential: x = exp(2θ), θ = ½ ln x ----
double exponentialToModel(double theta) { return rtExp(2.0 * theta); }
double exponentialToModelDeriv(double theta) { return 2.0 * rtExp(2.0 * theta); }
double exponentialToFree(double x) { return x > 0.0 ? 0.5 * std::log(x) : outsideDomain(x); }
double exponentialToFreeDeriv(double x) { return x > 0.0 ? 0.5 / x : outsideDomain(x); }
double exponentialToFreeDeriv2(double x) { return x > 0.0 ? (-0.5 / x) / x : outsideDomain(x); }

// ---- 2 square: x = θ², θ = +sqrt(x) ----
double squareToModel(double theta) { return theta * theta; }
double squareToModelDeriv(double theta) { return 2.0 * theta; }
double squareToFree(double x) { return x >= 0.0 ? std::sqrt(x) : outsideDomain(x); }
double squareToFreeDeriv(double x) { return x > 0.0 ? 0.5 / std::sqrt(x) : outsideDomain(x); }
double squareToFreeDeriv2(double x) {
  return x > 0.0 ? -0.25 / (x * std::sqrt(x)) : outsideDomain(x);
}

// ---- 3 bounded: x = θ / sqrt(1 + θ²), θ = x / sqrt(1 − x²) ----
// For |θ| > 1 the forms divide through by |θ| so that θ² cannot overflow.
double boundedToModel(double theta) {
  const double magnitude = std::fabs(theta);
  double x;
  if (magnitude <= 1.0) {
    x = theta / std::sqrt(1.0 + theta * theta);
  } else {
    const double u = 1.0 / magnitude;
    x = std::copysign(1.0 / std::sqrt(1.0 + u * u), theta);
  }
  // Past |θ| ≈ 1e8 the quotient rounds to ±1; a damping factor of exactly ±1 would make the
  // stationary variance 1/(1 − x²) infinite, so the value is kept strictly inside.
  if (x > kBelowOne) return kBelowOne;
  if (x < -kBelowOne) return -kBelowOne;
  return x;
}
// (1 + θ²)^(-3/2), the simplified 1/sqrt(a) − θ²/(sqrt(a)·a) with a = 1 + θ².
double boundedToModelDeriv(double theta) {
  const double magnitude = std::fabs(theta);
  if (magnitude <= 1.0) {
    const double a = 1.0 + theta * theta;
    return 1.0 / (a * std::sqrt(a));
  }
  const double u = 1.0 / magnitude;
  const double c = 1.0 + u * u;
  return (u * u * u) / (c * std::sqrt(c));
}
// 1 − x², formed as (1 − x)(1 + x) to keep its digits as |x| nears 1.
double oneMinusSquare(double x) { return (1.0 - x) * (1.0 + x); }
double boundedToFree(double x) {
  return std::fabs(x) < 1.0 ? x / std::sqrt(oneMinusSquare(x)) : outsideDomain(x);
}
// b^(-3/2) with b = 1 − x², the simplified 1/sqrt(b) + x²/(sqrt(b)·b).
double boundedToFreeDeriv(double x) {
  if (!(std::fabs(x) < 1.0)) return outsideDomain(x);
  const double b = oneMinusSquare(x);
  return 1.0 / (b * std::sqrt(b));
}
// 3x·b^(-5/2), the simplified 3x/(sqrt(b)·b) + 3x³/(b·sqrt(b)·b).
double boundedToFreeDeriv2(double x) {
  if (!(std::fabs(x) < 1.0)) return outsideDomain(x);
  const double b = oneMinusSquare(x);
  return 3.0 * x / (b * b * std::sqrt(b));
}

// ---- 4 frequency: x = 2π / (exp(θ) + 2), θ = ln(2π/x − 2), decreasing in θ ----
double frequencyToModel(double theta) { return kTwoPi / (rtExp(theta) + 2.0); }
// −2π·e/(2 + e)² with e = exp(θ), as a product of two factors that cannot overflow.
double frequencyToModelDeriv(double theta) {
  const double e = rtExp(theta);
  const double d = e + 2.0;
  return -(kTwoPi / d) * (e / d);
}
bool insideFrequencyDomain(double x) { return x > 0.0 && x < kPi; }
// ln(2(π − x)/x): π − x is exact near π, where 2π/x − 2 would cancel.
double frequencyToFree(double x) {
  return insideFrequencyDomain(x) ? std::log(2.0 * (kPi - x) / x) : outsideDomain(x);
}
double frequencyToFreeDeriv(double x) {
  return insideFrequencyDomain(x) ? -kPi / (x * (kPi - x)) : outsideDomain(x);
}
// π((π − x) − x) / (x²(π − x)²).
double frequencyToFreeDeriv2(double x) {
  if (!insideFrequencyDomain(x)) return outsideDomain(x);
  const double q = x * (kPi - x);
  return (kPi * ((kPi - x) - x) / q) / q;
}

using TransformFunction = double (*)(double);

// A record of one family's functions with its kind and zero bounds.
ParamTransform familyRecord(ParamTransformKind kind, TransformFunction toFree,
                            TransformFunction toFreeDeriv, TransformFunction toFreeDeriv2,
                            TransformFunction toModel, TransformFunction toModelDeriv) {
  return {toFree, toFreeDeriv, toFreeDeriv2, toModel, toModelDeriv, 0.0, 0.0, uint8_t(kind)};
}

// The family's record; the builders set the bounds.
ParamTransform withFamily(ParamTransformKind kind) {
  switch (kind) {
    case ParamTransformKind::kIdentity:
      return familyRecord(kind, identity, one, zero, identity, one);
    case ParamTransformKind::kExponential:
      return familyRecord(kind, exponentialToFree, exponentialToFreeDeriv, exponentialToFreeDeriv2,
                          exponentialToModel, exponentialToModelDeriv);
    case ParamTransformKind::kSquare:
      return familyRecord(kind, squareToFree, squareToFreeDeriv, squareToFreeDeriv2, squareToModel,
                          squareToModelDeriv);
    case ParamTransformKind::kBounded:
      return familyRecord(kind, boundedToFree, boundedToFreeDeriv, boundedToFreeDeriv2,
                          boundedToModel, boundedToModelDeriv);
    case ParamTransformKind::kFrequency:
      return familyRecord(kind, frequencyToFree, frequencyToFreeDeriv, frequencyToFreeDeriv2,
                          frequencyToModel, frequencyToModelDeriv);
  }
  return {};
}

// The family's record with θ bounds taken from the model-scale limits by its own toFree.
ParamTransform withModelLimits(ParamTransformKind kind, double lowerLimit, double upperLimit) {
  ParamTransform record = withFamily(kind);
  record.freeLower = record.toFree(lowerLimit);
  record.freeUpper = record.toFree(upperLimit);
  return record;
}

}  // namespace

void ucmIdentityPrototype(ParamTransform& record) {
  record = withModelLimits(ParamTransformKind::kIdentity, kVarianceLower, kVarianceUpper);
}

void ucmExponentialPrototype(ParamTransform& record) {
  record = withModelLimits(ParamTransformKind::kExponential, kVarianceLower, kVarianceUpper);
}

void ucmSquarePrototype(ParamTransform& record) {
  // Both signs of θ give the same variance, so the θ range is symmetric.
  record = withFamily(ParamTransformKind::kSquare);
  record.freeUpper = record.toFree(kVarianceUpper);
  record.freeLower = -record.freeUpper;
}

void ucmPositiveBoundedPrototype(ParamTransform& record) {
  record = withFamily(ParamTransformKind::kBounded);
  record.freeLower = kCycleDampingFreeLower;
  record.freeUpper = record.toFree(kDampingUpper);
}

void ucmFrequencyPrototype(ParamTransform& record) {
  // The map is decreasing: the largest frequency gives the lowest θ.
  record =
      withModelLimits(ParamTransformKind::kFrequency, kFrequencyUpper, kRtSqrtHalfEpsilonRounded);
}

void ucmSymmetricBoundedPrototype(ParamTransform& record) {
  record = withFamily(ParamTransformKind::kBounded);
  record.freeUpper = record.toFree(kDampingUpper);
  record.freeLower = -record.freeUpper;
}

void ucmVariancePrototype(int32_t varianceTransform, ParamTransform& record) {
  switch (varianceTransform) {
    case 0:
      ucmIdentityPrototype(record);
      break;
    case 1:
      ucmSquarePrototype(record);
      break;
    default:
      ucmExponentialPrototype(record);
      break;
  }
}

void ucmDepLagCoefficientPrototype(ParamTransform& record) {
  ucmIdentityPrototype(record);
  record.freeLower = -kDepLagBound;
  record.freeUpper = kDepLagBound;
}
