// The units a Box-Cox regression is fitted in: the response and each transformed regressor
// divided by a unit near its size. A transform bc(v, l) = (v^l - 1) / l does not follow a change
// of units by a constant factor, but exactly by an affine one:
//   bc(v u, l) = u^l bc(v, l) + bc(u, l),
// so the model on the data in units (parameters φ) and the model in the user's units
// (parameters θ) are one model, and θ = g(φ) in closed form. With F = c^ly (c, the response's
// unit, ly its power; F = c for an untransformed response), S = bc(c, ly) (0 untransformed), and
// for each transformed regressor k of unit d_k and power l_k, R_k = d_k^-l_k and
// Q_k = bc(d_k, l_k) R_k:
//   θ_k = F R_k φ_k                   (coefficient of a transformed regressor)
//   θ_j = F φ_j                       (any other coefficient, and σ)
//   θ_0 = F (φ_0 − Σ_k Q_k φ_k) + S   (the intercept)
//   λ   = λ                           (the powers)
// Along the likelihood's ridge in λ a coefficient in the user's units moves like u^-λ, which no
// per-parameter rescaling straightens; in the data's units the ridge is the same whatever the
// user's units were.
#pragma once

#include <cstdint>
#include <vector>

namespace limdep {

struct BoxCoxUnits {
  // One coefficient of a transformed regressor: its index among the active parameters, its
  // power's index and the regressor's unit.
  struct Term {
    int32_t coefficient = -1, power = -1;
    double unit = 1;
  };
  int32_t intercept = -1;       // -1: the map is not used (the user's units)
  int32_t responsePower = -1;   // the response's power; -1 when the response is not transformed
  double responseUnit = 1;      // c
  std::vector<int32_t> scaled;  // the indices with θ_j = F φ_j
  std::vector<Term> terms;
  bool active() const { return intercept >= 0; }
};

// θ = g(φ) and its inverse, for vectors of the active parameters.
void ldvBoxCoxToUser(const BoxCoxUnits& map, const double* phi, double* theta, int32_t n);
void ldvBoxCoxToServer(const BoxCoxUnits& map, const double* theta, double* phi, int32_t n);

// J = ∂θ/∂φ at φ, dense by rows (n × n).
std::vector<double> ldvBoxCoxJacobian(const BoxCoxUnits& map, const double* phi, int32_t n);

}  // namespace limdep
