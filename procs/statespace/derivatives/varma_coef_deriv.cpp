// VARMA coefficient derivatives: the product rule through Phi = U W V' A with the derivative of
// one factor or of one reflection of U or V.
#include "procs/statespace/derivatives/varma_coef_deriv.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/model/varma_compose.h"

namespace ssm {

void sspUnitVectorDerivative(int32_t a, const double* angles, int32_t m, double* out) {
  const auto sine = [&](int32_t l) { return l == a ? std::cos(angles[l]) : std::sin(angles[l]); };
  if (m == 1) {
    out[0] = -std::sin(angles[0]);
    out[1] = std::cos(angles[0]);
    return;
  }
  out[0] = a == 0 ? -std::sin(angles[0]) : 0.0;
  // Products of the sines before j, and the same with sin t_a replaced by cos t_a.
  double sines = std::sin(angles[0]);
  double replaced = sine(0);
  for (int32_t j = 1; j + 1 < m; ++j) {
    if (j < a)
      out[j] = 0.0;
    else if (j == a)
      out[j] = -std::sin(angles[j]) * sines;
    else
      out[j] = std::cos(angles[j]) * replaced;
    sines *= std::sin(angles[j]);
    replaced *= sine(j);
  }
  // Component m - 1 is the product of all m sines; component m has cos t_(m-1) in place of the
  // last one.
  out[m - 1] = replaced * sine(m - 1);
  out[m] = a == m - 1 ? -std::sin(angles[m - 1]) * sines : std::cos(angles[m - 1]) * replaced;
}

namespace {

struct SideMatrices {
  double* s;
  double* u;
  double* v;
};

// The side's factors and orthogonal factors from its parameters; false when they do not give a
// matrix.
bool sideMatrices(const SspVarmaSide& side, SspVarmaScratch& scratch, SideMatrices* out) {
  const int32_t k = side.k;
  const int64_t square = static_cast<int64_t>(k) * k;
  out->s = scratch.take(k);
  if (sspVarmaFactors(side, out->s) != 0) return false;
  double* vectorWork = scratch.take(k + 1);
  out->u = side.u != nullptr ? scratch.take(square) : nullptr;
  out->v = side.v != nullptr ? scratch.take(square) : nullptr;
  if (out->u != nullptr) sspVarmaOrthogonal(*side.u, side.values, out->u, -1, nullptr, vectorWork);
  if (out->v != nullptr) sspVarmaOrthogonal(*side.v, side.values, out->v, -1, nullptr, vectorWork);
  return true;
}

// The derivative of an orthogonal factor with respect to its angle `position`: the product
// with the reflection that holds the angle replaced by its derivative.
void orthogonalDerivative(const SspLowerPattern& record, const double* values, int32_t position,
                          double* out, SspVarmaScratch& scratch) {
  int32_t reflection = 0;
  while ((reflection + 1) * (reflection + 2) / 2 <= position) ++reflection;
  const int32_t m = reflection + 1;
  const int32_t first = reflection * (reflection + 1) / 2;
  double* dv = scratch.take(m + 1);
  sspUnitVectorDerivative(position - first, values + record.firstAngle + first, m, dv);
  sspVarmaOrthogonal(record, values, out, reflection, dv, scratch.take(record.order + 1));
}

int32_t angleDerivative(const SspVarmaSide& side, int32_t position, bool ofU, double* out,
                        double* work) {
  const SspLowerPattern* record = ofU ? side.u : side.v;
  const int32_t k = side.k;
  if (side.diagonal != 0 || record == nullptr || position < 0 || position >= k * (k - 1) / 2)
    return 1;
  SspVarmaScratch scratch(work);
  SideMatrices m{};
  if (!sideMatrices(side, scratch, &m)) return 1;
  double* d = scratch.take(static_cast<int64_t>(k) * k);
  orthogonalDerivative(*record, side.values, position, d, scratch);
  SspVarmaCompose compose{};
  compose.k = k;
  compose.u = m.u;
  compose.v = m.v;
  compose.s = m.s;
  (ofU ? compose.du : compose.dv) = d;
  sspVarmaCompose(compose, out, scratch.take(sspVarmaComposeWorkDoubles(k)));
  return 0;
}

}  // namespace

int32_t sspVarmaFactorDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work) {
  const int32_t k = side.k;
  if (position < 0 || position >= k) return 1;
  if (side.diagonal != 0) {
    std::fill_n(out, k, 0.0);
    out[position] = 1.0;
    return 0;
  }
  SspVarmaScratch scratch(work);
  SideMatrices m{};
  if (!sideMatrices(side, scratch, &m)) return 1;
  double* ds = scratch.take(k);
  sspVarmaFactorJacobian(side.values + side.firstParm, k, position, ds);
  SspVarmaCompose compose{};
  compose.k = k;
  compose.u = m.u;
  compose.v = m.v;
  compose.s = m.s;
  compose.ds = ds;
  sspVarmaCompose(compose, out, scratch.take(sspVarmaComposeWorkDoubles(k)));
  return 0;
}

int32_t sspVarmaUAngleDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work) {
  return angleDerivative(side, position, true, out, work);
}

int32_t sspVarmaVAngleDerivative(const SspVarmaSide& side, int32_t position, double* out,
                                 double* work) {
  return angleDerivative(side, position, false, out, work);
}

int32_t sspVarmaCoefDerivative(const SspVarmaSpec& spec, int32_t parm, int32_t side,
                               const double* values, double* out, double* work) {
  const int32_t count = sspVarmaSideParmCount(spec, side);
  const SspVarmaSide s = sspVarmaSideOf(spec, side, values);
  const int32_t j = parm - s.firstParm;
  if (count == 0 || j < 0 || j >= count) return 1;
  const int32_t k = s.k;
  const int32_t angles = k * (k - 1) / 2;
  if (j < k) return sspVarmaFactorDerivative(s, j, out, work);
  if (j < k + angles) return sspVarmaUAngleDerivative(s, j - k, out, work);
  return sspVarmaVAngleDerivative(s, j - k - angles, out, work);
}

}  // namespace ssm
