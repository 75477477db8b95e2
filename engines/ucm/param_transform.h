// Transforms between the optimizer's free, unbounded parameters θ and the UCM model's values x
// (positive variances, damping factors inside (-1, 1), cycle frequencies inside (0, π)).
// The estimation set-up copies one prototype record per free parameter into the work model;
// the system update, the gradient and the covariance mapping call the record's functions.
#pragma once

#include <cstdint>
#include <type_traits>

// The five transform families.
enum class ParamTransformKind : uint8_t {
  kIdentity = 0,     // x = θ
  kExponential = 1,  // x = exp(2θ)
  kSquare = 2,       // x = θ²
  kBounded = 3,      // x = θ / sqrt(1 + θ²), inside (-1, 1)
  kFrequency = 4,    // x = 2π / (exp(θ) + 2), inside (0, π)
};

// One free parameter's transform, copied by value. A zero-filled record (null functions) means
// "no transform": the ucmApply* helpers below then treat it as the identity. Model-to-free
// functions given a value outside their family's domain give the missing value (a missing
// input is given back unchanged), so a bad start value is caught by the usual missing test.
struct ParamTransform {
  double (*toFree)(double x);            // model value x -> free value θ
  double (*toFreeDeriv)(double x);       // dθ/dx at x
  double (*toFreeDeriv2)(double x);      // d²θ/dx² at x
  double (*toModel)(double theta);       // free value θ -> model value x (may trap on overflow)
  double (*toModelDeriv)(double theta);  // dx/dθ at θ
  double freeLower;                      // bounds of θ the optimizer must respect
  double freeUpper;
  uint8_t kind;  // a ParamTransformKind
};
static_assert(std::is_trivially_copyable_v<ParamTransform>);

// ---- The six prototypes (each fills the whole record) ----

// Untransformed variance; θ within the variance limits [2.81e-102, 5.64e102].
void ucmIdentityPrototype(ParamTransform& record);
// Variance as exp(2θ), θ within half the logs of the variance limits.
void ucmExponentialPrototype(ParamTransform& record);
// Variance as θ², |θ| up to the square root of the upper variance limit.
void ucmSquarePrototype(ParamTransform& record);
// Damping factor of a cycle: bounded, θ at least 1.0536712127723511e-7 so the factor stays
// positive, at most the free value of 1 - 20·2^-26.5.
void ucmPositiveBoundedPrototype(ParamTransform& record);
// Cycle frequency in (0, π), kept 2^-26.5 away from both ends.
void ucmFrequencyPrototype(ParamTransform& record);
// Damping factor of the autoregressive component: bounded, |x| up to 1 - 20·2^-26.5.
void ucmSymmetricBoundedPrototype(ParamTransform& record);

// The prototype of every variance parameter, chosen once per model by its variance transform
// setting: 0 identity, 1 square, any other value exponential.
void ucmVariancePrototype(int32_t varianceTransform, ParamTransform& record);
// A dependent-lag coefficient: the identity with θ bounds ±5.643803094122287e99.
void ucmDepLagCoefficientPrototype(ParamTransform& record);

// ---- Applying a record; a null function acts as the identity ----

inline double ucmApplyToModel(const ParamTransform& record, double theta) {
  return record.toModel != nullptr ? record.toModel(theta) : theta;
}
inline double ucmApplyToModelDeriv(const ParamTransform& record, double theta) {
  return record.toModelDeriv != nullptr ? record.toModelDeriv(theta) : 1.0;
}
inline double ucmApplyToFree(const ParamTransform& record, double x) {
  return record.toFree != nullptr ? record.toFree(x) : x;
}
inline double ucmApplyToFreeDeriv(const ParamTransform& record, double x) {
  return record.toFreeDeriv != nullptr ? record.toFreeDeriv(x) : 1.0;
}
