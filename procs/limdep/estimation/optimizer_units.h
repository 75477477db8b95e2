// The units the optimizer works in: each active parameter is divided by a power of a thousand
// that the data's magnitudes give (the response's for a coefficient, scale or frontier term of a
// continuous response, the regressor's for its coefficient), and the objective is the negative
// log likelihood of the response in those units, so a fit runs alike whatever units the data have.
#pragma once

#include <vector>

#include "procs/limdep/estimation/boxcox_units.h"
#include "procs/limdep/model/model_records.h"

namespace limdep {

struct LdvLikelihoodContext;

// θ = scale ∘ u: the optimizer sees u and the objective −log L(θ) − objectiveShift, where
// objectiveShift = Σ (weights of the observations with a density) · log(response unit), the
// Jacobian of the change of the response's units. Empty `scale`: the user's units. A Box-Cox
// regression maps instead by θ = g(u) of BoxCoxUnits (its `scale` then all ones).
struct ParameterUnits {
  std::vector<double> scale;
  double objectiveShift = 0;
  BoxCoxUnits boxCox;
  bool identity() const;
};

// The unit of a magnitude: the power of a thousand nearest to it on the log scale, so that the
// optimizer sees magnitudes within a factor of 10^1.5 of 1, where its absolute constants
// (gradient test, difference steps, first step) are calibrated, and data in units a power of a
// thousand apart give it the same problem. Magnitudes near 1 keep unit 1.
double ldvMagnitudeUnit(double magnitude);

// Which continuous responses give their unit to their equation's coefficients and scale:
// kMain, the response of the one-equation family (censored and frontier ones included, a
// censored observation contributing a probability); kJoint, in a joint model of several
// equations, each continuous or truncated response, whose every observation contributes a
// density, of an equation the fit estimates a scale of; kNone, none (only the regressors'
// units apply).
enum class LdvResponseUnits { kNone, kMain, kJoint };

// The units of the active parameters `records` from one pass over the observations of
// `likelihood` (its source), the responses' as `responseUnits` says; a random-parameters
// model's Cholesky elements take the unit of the coefficient they move. A Box-Cox regression of
// one continuous response with an intercept is fitted on its response and transformed regressors
// divided by the powers of a thousand nearest their geometric means (BoxCoxUnits); other Box-Cox
// models keep the user's units.
ParameterUnits ldvParameterUnits(const ModelSetup& setup, LdvLikelihoodContext& likelihood,
                                 const std::vector<ParameterRecord*>& records,
                                 LdvResponseUnits responseUnits);

}  // namespace limdep
