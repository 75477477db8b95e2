// The gradient filter: next to a forward pass of the diffuse filter it runs, for every active
// parameter element j, a derivative filter that carries dx, dP and the diffuse quantities dA,
// dS, ds, and accumulates the derivative of each term of minus twice the diffuse log
// likelihood. Callers install these functions as the hooks of their FilterModelState.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// One data step for every active element (the model state's gradient-step hook): the series
// updates of the derivative state, the per-step terms and, at the collapse step
// (`stepsSinceCollapse` 1), the collapse terms; the terms are added to the model state's
// accumulators. `work` holds 4 m^2 + 4m doubles, m = max(a, b) (the collapse step keeps
// A S^- in its last m^2).
void ssnGradientStep(FilterModelState* state, const FilterStepData* step,
                     const FilterStepOutputs* outputs, FilterStateRecord* updated,
                     FilterTotals* totals, double varianceTolerance, double* work,
                     int32_t collapsed, int32_t stepsSinceCollapse);

// The transition of every active element from the current records to the previous array (the
// element-transition hook): dx' = T dx + dT x, dP' = T dP T' + dT P T' + T P dT' + dQ, and before
// the collapse dA' = T dA + dT A (+ dW).
void ssnGradientTransition(FilterModelState* state, const StateSpaceSystemOps* ops,
                           FilterSystemStep* step, const FilterStateRecord* updated, double* work,
                           int32_t collapsed);

// An element-swap hook: exchanges the current and the previous record arrays.
void ssnElementSwap(FilterModelState* state);

// The steady state of a time-invariant system after the collapse (likelihood-only passes):
// once the predicted covariance and every element's dP have settled, the gains K, variances F
// and their derivatives dK = dP Z' stay fixed, and only the derivative state dx moves.

// Whether every active element's updated dP (current records) differs from the one of the
// previous step (previous records) by at most `relative` times its largest element, or times
// `floor` when that is larger (a dP that is all rounding noise has no scale of its own). Called
// before the element transition, which overwrites the previous records.
bool ssnDerivativeCovariancesSettled(const FilterModelState* state, int32_t a, double relative,
                                     double floor);

// Entering the steady state after the element swap: the current records take the gain
// derivatives dK of the last full step (the previous records), for the p series of a step.
void ssnGradientSteadyStart(FilterModelState* state, int32_t a, int32_t p);

// One data step of every active element in the steady state: what ssnGradientStep does after
// the collapse with dK kept and dP not updated (dF = Z dK + dH).
void ssnGradientSteadyStep(FilterModelState* state, const FilterStepData* step,
                           const FilterStepOutputs* outputs, double varianceTolerance);

// The steady transition of every active element: dx' = T dx + dT x in place (no swap); `work`
// holds a doubles.
void ssnGradientSteadyTransition(FilterModelState* state, const StateSpaceSystemOps* ops,
                                 const FilterStateRecord* updated, double* work);

// The increment state of a time-invariant system after the collapse whose predicted covariance
// keeps moving because a component is deterministic or nearly so (a variance at or near zero:
// that direction of P decays like 1/t and never settles). Once the increment of the predicted
// covariance, P(t+1) - P(t) = m y y', has rank one, the gain g = P Z', the variance F and the
// increment follow the rank-one (Chandrasekhar) recursion of a time-invariant filter:
//   u = Z y, g' = g + m u y, F' = F + m u^2, y' = T (y - g' u / F'), m' = m + m^2 u^2 / F,
// exact for the full recursion, and each element's derivatives follow its derivative. The
// derivative of the increment is then dm y y' + m (dy y' + y dy') (dy zero in y's pivot).

// The shared quantities of one increment step: y and m of the step (before it), u = Z y, the
// variances F before and after, the gain after (g') and w = y - g' u / F' (a values).
struct GradientIncrementStep {
  const double* y;
  double m;
  double u;
  double varianceBefore;
  double varianceAfter;
  const double* gainAfter;
  const double* w;
  int32_t addIncrement;  // 0 on entering, where the records' dP is already that of the next step
};

// Entering the increment state after the element swap (the current records hold dP(t+1), `saved`
// the elements' dP(t) one after another, packed): each element's dm and dy from the increment
// of its dP, with y's pivot `pivot`. Whether every element's increment has the rank-one
// derivative form, to within `relative` times the largest element of its increment (or
// `floor`, when that is larger).
bool ssnGradientIncrementStart(const FilterModelState* state, int32_t a, const double* y,
                               double m, int32_t pivot, const double* saved, double relative,
                               double floor, double* dy, double* dm);

// One increment step of every active element, after its steady data step and transition:
// dP += dm y y' + m (dy y' + y dy') (when s.addIncrement), then dg (the records' dK), dy and dm
// of the next step from those of this one; `step` is the step's observation row. `work` holds
// a doubles.
void ssnGradientIncrementAdvance(FilterModelState* state, const StateSpaceSystemOps* ops,
                                 const FilterStepData* step, const GradientIncrementStep& s,
                                 double* dy, double* dm, double* work);
