// VARMA coefficient matrices from their factor and angle parameters.
#include "procs/statespace/model/varma_coefficients.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "procs/statespace/model/varma_compose.h"
#include "statespace/vector_kernels.h"

namespace ssm {

// The size is computed in 64 bits, and a series count below 1 counts as 1, so the result stays
// positive.
int64_t sspVarmaWorkDoubles(const SspVarmaSpec& spec) {
  const int64_t k = std::max(spec.seriesCount, 1);
  const int64_t e = std::max<int64_t>(spec.width, k);
  return 24 * k * k + 8 * k + 6 * e * e + 8;
}

// Side 1 is the AR side and any other number the MA side. A diagonal side gets null orthogonal
// records, because its parameters are the matrix diagonal itself and there are no angles to read.
SspVarmaSide sspVarmaSideOf(const SspVarmaSpec& spec, int32_t side, const double* values) {
  SspVarmaSide s{};
  s.k = spec.seriesCount;
  s.values = values;
  if (side == 1) {
    s.diagonal = spec.arDiagonal;
    s.firstParm = spec.arFirstParm;
    s.u = spec.arDiagonal != 0 ? nullptr : spec.arPattern;
    s.v = spec.arDiagonal != 0 ? nullptr : spec.arPattern2;
  } else {
    s.diagonal = spec.maDiagonal;
    s.firstParm = spec.maFirstParm;
    s.u = spec.maDiagonal != 0 ? nullptr : spec.maPattern;
    s.v = spec.maDiagonal != 0 ? nullptr : spec.maPattern2;
  }
  return s;
}

// A full side has k factors and k(k-1)/2 angles for each of its two orthogonal matrices, k * k in
// all; for k = 3 that is 3 + 3 + 3 = 9. A count of 0 tells sspArmaTransitionPart not to rebuild
// the side.
int32_t sspVarmaSideParmCount(const SspVarmaSpec& spec, int32_t side) {
  const int32_t k = spec.seriesCount;
  if (side == 1) {
    if (spec.p != 1 || spec.arIdentity != 0 || spec.arValuesGiven != 0) return 0;
    return spec.arDiagonal != 0 ? k : k * k;
  }
  if (spec.q != 1 || spec.maIdentity != 0 || spec.maValuesGiven != 0) return 0;
  return spec.maDiagonal != 0 ? k : k * k;
}

// Turns m angles into m + 1 coordinates whose squares sum to 1, so v must hold m + 1 values.
void sspVarmaUnitVector(const double* t, int32_t m, double* v) {
  if (m == 1) {
    v[0] = std::cos(t[0]);
    v[1] = std::sin(t[0]);
    return;
  }
  v[0] = std::cos(t[0]);
  double sines = std::sin(t[0]);  // product of the sines of the angles before j
  for (int32_t j = 1; j + 1 < m; ++j) {
    v[j] = std::cos(t[j]) * sines;
    sines *= std::sin(t[j]);
  }
  // The last two coordinates share the same product of sines and differ only in the last angle,
  // sine first. The angles (pi/2, 0) give (0, 0, 1). For m = 1 the order is cosine first, which is
  // why that case stands apart.
  v[m - 1] = std::sin(t[m - 1]) * sines;
  v[m] = std::cos(t[m - 1]) * sines;
}

SspVarmaAngleRange sspVarmaAngleRange(bool wholeCircle) {
  const double span = wholeCircle ? 2.0 * std::numbers::pi : std::numbers::pi;
  return {-span, 2.0 * span};
}

// Builds the matrix in place as a product of k - 1 reflections, starting from the identity. With
// derivReflection at a valid index, that one factor is replaced by its derivative along dv and the
// others are applied as usual, so out ends as the derivative of the whole product. An index of -1
// matches no reflection and gives the plain matrix, and dv is then not read. The work area needs k
// values, the length of the longest vector.
void sspVarmaOrthogonal(const SspLowerPattern& record, const double* values, double* out,
                        int32_t derivReflection, const double* dv, double* work) {
  const int32_t k = record.order;
  std::fill_n(out, static_cast<int64_t>(k) * k, 0.0);
  for (int32_t i = 0; i < k; ++i) out[static_cast<int64_t>(i) * k + i] = 1.0;
  const double* angles = values + record.firstAngle;
  // Reflection i has m = i + 1 angles (after those of the reflections before it) and acts on
  // the last m + 1 coordinates; it multiplies the product so far from the left.
  double* v = work;
  for (int32_t i = 0; i + 1 < k; ++i) {
    const int32_t m = i + 1;
    // For k = 4 and i = 1, m is 2 and first is 1: the reflection reads two angles from offset 1
    // and changes rows 1 to 3.
    const int32_t first = k - m - 1;
    sspVarmaUnitVector(angles + static_cast<int64_t>(i) * (i + 1) / 2, m, v);
    const bool derivative = i == derivReflection;
    for (int32_t c = 0; c < k; ++c) {
      double along = 0.0, alongDerivative = 0.0;
      // Both sums run over the whole column before any of it is overwritten, since the update is
      // in place.
      for (int32_t q = 0; q <= m; ++q) {
        const double x = out[static_cast<int64_t>(first + q) * k + c];
        along += v[q] * x;
        if (derivative) alongDerivative += dv[q] * x;
      }
      if (!derivative) {
        for (int32_t q = 0; q <= m; ++q)
          out[static_cast<int64_t>(first + q) * k + c] -= 2.0 * v[q] * along;
        continue;
      }
      // d(I - 2 v v') = -2 (dv v' + v dv') on the reflection's coordinates, 0 elsewhere.
      for (int32_t r = 0; r < first; ++r) out[static_cast<int64_t>(r) * k + c] = 0.0;
      for (int32_t q = 0; q <= m; ++q)
        out[static_cast<int64_t>(first + q) * k + c] =
            -2.0 * (dv[q] * along + v[q] * alongDerivative);
    }
  }
  // k - 1 reflections give the determinant (-1)^(k-1).
  const bool negative = (k - 1) % 2 == 1;
  // Mode 1 ends with determinant 1 and mode 2 with -1; any other mode keeps the sign the
  // reflections gave. For k = 2 the single reflection has determinant -1, so mode 1 negates the
  // last row. The sign is a constant factor, so it applies to a derivative in the same way.
  const bool flip =
      (record.determinantMode == 1 && negative) || (record.determinantMode == 2 && !negative);
  if (flip && k >= 1)
    for (int32_t c = 0; c < k; ++c)
      out[static_cast<int64_t>(k - 1) * k + c] = -out[static_cast<int64_t>(k - 1) * k + c];
}

// Gives the derivatives of the running products s_i of sspVarmaFactors with respect to p_a.
// Leaving p_a out of the product, rather than dividing by it, also works when p_a is 0. With p =
// (0.5, 0.4, 0.2) and a = 1 the result is (0, 0.5, 0.1).
void sspVarmaFactorJacobian(const double* p, int32_t k, int32_t a, double* out) {
  double product = 1.0;  // p_0 .. p_i without p_a
  for (int32_t i = 0; i < k; ++i) {
    if (i != a) product *= p[i];
    out[i] = i < a ? 0.0 : product;
  }
}

// The factors are running products of the first k parameters: (0.9, 0.5, -0.5) gives 0.9, 0.45 and
// -0.225. The finiteness check covers all k * k parameters, so a bad angle is refused too. On a
// return of 1, s may be partly filled.
int32_t sspVarmaFactors(const SspVarmaSide& side, double* s) {
  const double* p = side.values + side.firstParm;
  const int32_t count = side.k * side.k;
  for (int32_t j = 0; j < count; ++j)
    if (!std::isfinite(p[j])) return 1;
  double product = 1.0;
  for (int32_t i = 0; i < side.k; ++i) {
    product *= p[i];
    s[i] = product;
    if (!(std::fabs(product) < 1.0)) return 1;
  }
  return 0;
}

namespace {

// The factors of one side built from parameters into s (k values, full side only); 1 when its
// parameters do not give a matrix (a value not finite, a factor outside (-1, 1)).
int32_t checkSide(const SspVarmaSpec& spec, int32_t which, const double* values, double* s) {
  const SspVarmaSide side = sspVarmaSideOf(spec, which, values);
  // Only a full side fills s. A diagonal side is checked for finite values alone, and buildSide
  // does not read s for it.
  if (side.diagonal == 0) return sspVarmaFactors(side, s);
  for (int32_t i = 0; i < side.k; ++i)
    if (!std::isfinite(values[side.firstParm + i])) return 1;
  return 0;
}

// Rebuilds one checked side: its matrix, and for a full side its factors and orthogonal
// factors in their records.
void buildSide(SspVarmaSpec& spec, int32_t which, const double* values, const double* s,
               SspVarmaScratch scratch) {
  const SspVarmaSide side = sspVarmaSideOf(spec, which, values);
  const int32_t k = side.k;
  double* matrix = which == 1 ? spec.arValues : spec.maValues;
  // A diagonal matrix is stored as its k diagonal values, not as k * k, so readers must look at
  // the diagonal flag before they index it.
  if (side.diagonal != 0) {
    std::copy_n(values + side.firstParm, k, matrix);
    return;
  }
  double* factors = which == 1 ? spec.arWork : spec.maWork;
  if (factors != nullptr) std::copy_n(s, k, factors);
  double* u = side.u != nullptr ? side.u->values : nullptr;
  double* v = side.v != nullptr ? side.v->values : nullptr;
  double* vectorWork = scratch.take(k);
  // Both calls can share one vector area because each reflection fills it anew.
  if (u != nullptr) sspVarmaOrthogonal(*side.u, values, u, -1, nullptr, vectorWork);
  if (v != nullptr) sspVarmaOrthogonal(*side.v, values, v, -1, nullptr, vectorWork);
  SspVarmaCompose compose{};
  compose.k = k;
  compose.u = u;
  compose.v = v;
  compose.s = s;
  sspVarmaCompose(compose, matrix, scratch.take(sspVarmaComposeWorkDoubles(k)));
}

}  // namespace

int32_t sspArmaTransitionPart(SspVarmaSpec& spec, const double* values, double* work) {
  const int32_t k = spec.seriesCount;
  const bool arBuilt = sspVarmaSideParmCount(spec, 1) > 0 && spec.arValues != nullptr;
  const bool maBuilt = sspVarmaSideParmCount(spec, 0) > 0 && spec.maValues != nullptr;
  SspVarmaScratch scratch(work);
  // The checks leave their factors here and buildSide reads them afterwards, so these two areas
  // must stay untouched in between.
  double* arFactors = scratch.take(k);
  double* maFactors = scratch.take(k);
  // Both sides are checked first, so a refusal changes nothing.
  if (arBuilt && checkSide(spec, 1, values, arFactors) != 0) return 1;
  if (maBuilt && checkSide(spec, 0, values, maFactors) != 0) return 1;
  if (arBuilt) buildSide(spec, 1, values, arFactors, scratch);
  if (maBuilt) buildSide(spec, 0, values, maFactors, scratch);
  // This does not ask whether the AR side was just rebuilt, so given AR values are placed too. The
  // block goes to rows and columns k to 2k - 1 of a matrix with row length e: for k = 2 and e = 4
  // its first element is at index 10.
  if (spec.p == 1 && spec.q == 1 && spec.transition != nullptr && spec.arValues != nullptr) {
    const int64_t e = spec.width;
    for (int64_t i = 0; i < k; ++i)
      for (int64_t j = 0; j < k; ++j)
        spec.transition[(k + i) * e + k + j] =
            spec.arDiagonal != 0 ? (i == j ? spec.arValues[i] : 0.0) : spec.arValues[i * k + j];
  }
  return 0;
}

// Forms Phi - Theta, or -Theta without an AR part, in the smallest shape that holds it. The caller
// must read count and diagonal before out: a count of 0 means out was not written, k with the flag
// set means diagonal values only, and k * k means a full matrix by rows.
void sspVarmaCombinedMatrix(const SspVarmaSpec& spec, double* out, int32_t* count,
                            int32_t* diagonal) {
  const int32_t k = spec.seriesCount;
  *count = 0;
  *diagonal = 0;
  if (spec.q != 1 || spec.maValues == nullptr) return;
  const bool ar = spec.p == 1 && spec.arValues != nullptr;
  const double* phi = spec.arValues;
  const double* theta = spec.maValues;
  if (spec.maDiagonal != 0 && (!ar || spec.arDiagonal != 0)) {
    // Shapes 4 and 8: a diagonal J.
    if (ar)
      ssnAxpyCopy(out, phi, theta, k, -1.0);
    else
      ssnVecScale(out, theta, k, -1.0);
    *count = k;
    *diagonal = 1;
    return;
  }
  const int64_t square = static_cast<int64_t>(k) * k;
  *count = static_cast<int32_t>(square);
  if (spec.maDiagonal != 0) {
    // Shape 7: full Phi, Theta off its diagonal.
    std::copy_n(phi, square, out);
    // Theta has only k values here, so it is indexed by i while out is indexed along its diagonal,
    // at 0 and 3 for k = 2.
    for (int64_t i = 0; i < k; ++i) out[i * k + i] -= theta[i];
    return;
  }
  if (!ar) {
    ssnVecScale(out, theta, static_cast<int32_t>(square), -1.0);  // shape 3
  } else if (spec.arDiagonal != 0) {
    ssnVecScale(out, theta, static_cast<int32_t>(square), -1.0);  // shape 6
    // Phi is diagonal in this shape, so every element off the diagonal stays at -Theta.
    for (int64_t i = 0; i < k; ++i) out[i * k + i] += phi[i];
  } else {
    ssnAxpyCopy(out, phi, theta, static_cast<int32_t>(square), -1.0);  // shape 5
  }
}

}  // namespace ssm
