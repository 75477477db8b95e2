// The closed-form map between a Box-Cox regression in the data's units and in the user's.
#include "procs/limdep/estimation/boxcox_units.h"

#include <cmath>

namespace limdep {

namespace {

// h(t, l) = (e^(t l) − 1) / l = bc(e^t, l), and its derivative in l,
// ∂h/∂l = (t l e^(t l) − (e^(t l) − 1)) / l², by its series t² (1/2 + z/3 + z²/8 + z³/30),
// z = t l, where the difference would cancel.
double powerShift(double t, double l) { return l == 0 ? t : std::expm1(t * l) / l; }

double powerShiftSlope(double t, double l) {
  const double z = t * l;
  if (std::fabs(z) < 1e-3) return t * t * (0.5 + z * (1.0 / 3 + z * (1.0 / 8 + z / 30)));
  return (z * std::exp(z) - std::expm1(z)) / (l * l);
}

// F = c^ly and S = bc(c, ly) of the response with their derivatives in ly.
struct ResponseFactors {
  double f = 1, df = 0, s = 0, ds = 0;
};

ResponseFactors responseFactors(const BoxCoxUnits& map, const double* powers) {
  ResponseFactors r;
  const double t = std::log(map.responseUnit);
  if (map.responsePower < 0) {
    r.f = map.responseUnit;
    return r;
  }
  const double l = powers[map.responsePower];
  r.f = std::exp(t * l);
  r.df = t * r.f;
  r.s = powerShift(t, l);
  r.ds = powerShiftSlope(t, l);
  return r;
}

// R = d^-l and Q = bc(d, l) d^-l = −h(−log d, l) of a transformed regressor, with their
// derivatives in l.
struct TermFactors {
  double r = 1, dr = 0, q = 0, dq = 0;
};

TermFactors termFactors(const BoxCoxUnits::Term& term, double l) {
  const double t = std::log(term.unit);
  TermFactors f;
  f.r = std::exp(-t * l);
  f.dr = -t * f.r;
  f.q = -powerShift(-t, l);
  f.dq = -powerShiftSlope(-t, l);
  return f;
}

}  // namespace

void ldvBoxCoxToUser(const BoxCoxUnits& map, const double* phi, double* theta, int32_t n) {
  for (int32_t k = 0; k < n; ++k) theta[k] = phi[k];
  if (!map.active()) return;
  const ResponseFactors y = responseFactors(map, phi);
  for (int32_t j : map.scaled) theta[j] = y.f * phi[j];
  double intercept = phi[map.intercept];
  for (const BoxCoxUnits::Term& term : map.terms) {
    const TermFactors x = termFactors(term, phi[term.power]);
    theta[term.coefficient] = y.f * x.r * phi[term.coefficient];
    intercept -= x.q * phi[term.coefficient];
  }
  theta[map.intercept] = y.f * intercept + y.s;
}

void ldvBoxCoxToServer(const BoxCoxUnits& map, const double* theta, double* phi, int32_t n) {
  for (int32_t k = 0; k < n; ++k) phi[k] = theta[k];
  if (!map.active()) return;
  // The powers are the same in both units, so the factors follow from θ.
  const ResponseFactors y = responseFactors(map, theta);
  for (int32_t j : map.scaled) phi[j] = theta[j] / y.f;
  double intercept = (theta[map.intercept] - y.s) / y.f;
  for (const BoxCoxUnits::Term& term : map.terms) {
    const TermFactors x = termFactors(term, theta[term.power]);
    phi[term.coefficient] = theta[term.coefficient] / (y.f * x.r);
    intercept += x.q * phi[term.coefficient];
  }
  phi[map.intercept] = intercept;
}

std::vector<double> ldvBoxCoxJacobian(const BoxCoxUnits& map, const double* phi, int32_t n) {
  std::vector<double> jac(size_t(n) * size_t(n), 0.0);
  const auto at = [&](int32_t row, int32_t column) -> double& {
    return jac[size_t(row) * size_t(n) + size_t(column)];
  };
  for (int32_t k = 0; k < n; ++k) at(k, k) = 1.0;
  if (!map.active()) return jac;
  const ResponseFactors y = responseFactors(map, phi);
  const int32_t ly = map.responsePower;
  for (int32_t j : map.scaled) {
    at(j, j) = y.f;
    if (ly >= 0) at(j, ly) += y.df * phi[j];
  }
  double intercept = phi[map.intercept];
  const int32_t i0 = map.intercept;
  at(i0, i0) = y.f;
  for (const BoxCoxUnits::Term& term : map.terms) {
    const int32_t k = term.coefficient;
    const TermFactors x = termFactors(term, phi[term.power]);
    at(k, k) = y.f * x.r;
    if (ly >= 0) at(k, ly) += y.df * x.r * phi[k];
    at(k, term.power) += y.f * x.dr * phi[k];
    at(i0, k) = -y.f * x.q;
    at(i0, term.power) += -y.f * x.dq * phi[k];
    intercept -= x.q * phi[k];
  }
  if (ly >= 0) at(i0, ly) += y.df * intercept + y.ds;
  return jac;
}

}  // namespace limdep
