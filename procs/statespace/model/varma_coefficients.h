// The coefficient matrices of a VARMA block of a STATE statement. A full k x k AR (or MA)
// matrix is never estimated directly: its k^2 parameters are k factors p and the angles of two
// orthogonal factors U and V, and with the cumulative factors s_i = p_0 ... p_i,
// c_i = sqrt(1 - s_i^2), W = diag(s_i / c_i) and A = U diag(c) U', the matrix is U W V' A,
// which has the eigenvalues of U diag(s) V' and so lies inside the unit circle whenever every
// |s_i| < 1. This file builds those matrices, the block transition and the combined matrix
// J = Phi - Theta of the block covariance.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Hands out consecutive stretches of a caller's work array.
class SspVarmaScratch {
 public:
  explicit SspVarmaScratch(double* work) : next_(work) {}
  double* take(int64_t count) {
    double* block = next_;
    next_ += count;
    return block;
  }

 private:
  double* next_;
};

// Doubles of work of one coefficient derivative (sspVarmaCoefDerivative and its kernels).
inline int64_t sspVarmaCoefWorkDoubles(int32_t k) {
  return 16 * static_cast<int64_t>(k) * k + 8 * static_cast<int64_t>(k) + 8;
}

// Doubles of work that every VARMA routine of the block needs at most.
int64_t sspVarmaWorkDoubles(const SspVarmaSpec& spec);

// One side (AR or MA) of a block as the coefficient kernels read it: the series count k,
// whether the side is diagonal, the component parameter number of its first parameter, the
// component parameter values, and its two orthogonal-factor records (null: the identity).
struct SspVarmaSide {
  int32_t k;
  int32_t diagonal;
  int32_t firstParm;
  const double* values;
  const SspLowerPattern* u;
  const SspLowerPattern* v;
};

// The side of the block (1 AR, 0 MA) with the given parameter values.
SspVarmaSide sspVarmaSideOf(const SspVarmaSpec& spec, int32_t side, const double* values);
// Whether the side exists and is built from parameters (present, not the identity, values not
// given in the statement); its parameter count (k, or k^2 for a full side) when it does.
int32_t sspVarmaSideParmCount(const SspVarmaSpec& spec, int32_t side);

// The unit vector (m + 1 values) of one reflection from its m angles t.
void sspVarmaUnitVector(const double* t, int32_t m, double* v);

// The search range of one angle of a reflection's unit vector. The angles are spherical
// coordinates: the last one of a reflection turns through the whole circle (period 2 pi), the
// others run over [0, pi], where they meet the poles. The unit vector is smooth and periodic in
// every angle, so a range that ends at 0 or at the period is a wall the search cannot pass
// though the coefficients go on smoothly beyond it: a fit driven there stops short of the
// maximum with a gradient of 0 along every free direction. The range is therefore the
// coordinates' own interval widened by its length on either side.
struct SspVarmaAngleRange {
  double lower, upper;
};
SspVarmaAngleRange sspVarmaAngleRange(bool wholeCircle);
// The product H_(k-2) ... H_0 of the record's reflections into out (k x k), angles from
// values + firstAngle, then the last row negated when the determinant mode asks for it. With
// `derivReflection` >= 0 that reflection is replaced by its derivative, built from the unit
// vector derivative dv (the product is then the derivative of the orthogonal factor). `work`
// holds k doubles.
void sspVarmaOrthogonal(const SspLowerPattern& record, const double* values, double* out,
                        int32_t derivReflection, const double* dv, double* work);

// ds_i / dp_a of the cumulative factors s_i = p_0 ... p_i into out (k values): 0 for i < a,
// the product of p_0 .. p_i without p_a for i >= a.
void sspVarmaFactorJacobian(const double* p, int32_t k, int32_t a, double* out);

// The cumulative factors of a full side into s (k values); 1 when one of them is not strictly
// inside (-1, 1) or a parameter is not finite, else 0.
int32_t sspVarmaFactors(const SspVarmaSide& side, double* s);

// Rebuilds Phi (arValues) and Theta (maValues) of the sides that are built from parameters,
// and with both parts present copies Phi into the lower-right k x k block of the transition.
// 1, with nothing changed, when a full side's factors are not inside (-1, 1) or a parameter
// value is not finite; else 0. `work` holds sspVarmaWorkDoubles(spec) doubles.
int32_t sspArmaTransitionPart(SspVarmaSpec& spec, const double* values, double* work);

// J = Phi - Theta of a block with an MA part into out: k values with *diagonal = 1 when both
// sides are diagonal (or the block has no AR part and a diagonal MA), else k x k with
// *diagonal = 0. Without an MA part nothing is written and *count is 0.
void sspVarmaCombinedMatrix(const SspVarmaSpec& spec, double* out, int32_t* count,
                            int32_t* diagonal);

}  // namespace ssm
