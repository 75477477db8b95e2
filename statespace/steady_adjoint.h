// The derivative filters over the closing steady steps of a gradient pass, by backward (adjoint)
// recursions shared by all parameter elements instead of forward recursions for each.
//
// In a steady or increment step of a single series (gradient_filter.h) the derivative filter of
// element j moves its predicted state derivative by
//   dx(t+1) = L(t) dx(t) + T r_j(t) + dT_j x(t|t),   L(t) = T (I - f K Z),
//   r_j(t) = v f (dK_j - f dF_j K),                   f = 1 / F, dF_j = Z dK_j + dH_j,
// and the step adds 2 v f dv = a(t)' dx(t) to the element's quadratic term, a(t) = -2 v f Z',
// and dF f and -v^2 f^2 dF to its log-determinant and quadratic terms. While the increment
// moves the gains, dK_j(t) follows the rank-one recursion of the increment's derivatives
// (ssnGradientIncrementAdvance), linear in its state (dy, dm, dK) and driven by dT_j w and dH_j;
// once the increment is spent, dK_j stays fixed.
//
// Every one of these terms is linear in the elements' states at the first steady step t0 and in
// their forcings (dT_j applied to shared vectors, dH_j), with coefficients that all elements
// share. So the closing run's terms, up to and with the last data step, come from recursions
// run once backward from the last step: lambda for dx (lambda(n-1) = a(n-1), lambda(t) = a(t) +
// L(t)' lambda(t+1)), and the transpose of the increment's recursion for (dy, dm, dK), once for
// the log-determinant terms and once for the quadratic ones (a profiled scale weighs the two
// apart). Each element then takes inner products with its own states at t0, dT_j with the sums
// of the co-states times the vectors dT_j acts on, and dH_j with the weights each step gave dF.
// A step costs the same for any number of elements.
//
// The result is the forward recursions' up to rounding (the sums run in another order), with one
// difference of method: the forward filters leave the increment only once every element's dK has
// settled too, which this run cannot see, so here the increment ends with P's own test, and the
// gains' derivatives then stay where the increment left them. A step whose variance is below the
// tolerance moves nothing and adds nothing, which f = 0 gives.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"

class SteadyAdjoint {
 public:
  // Whether the closing steps of a pass over this system may leave the derivatives to the
  // adjoint: a block-diagonal T (its transpose is then formed inline) and explicit rows.
  static bool supports(const StateSpaceSystemOps* ops, const FilterStepData* step);

  // The first steady step of the closing run, `steps` steps before the last data step (after the
  // increment's first advance, when the run starts in it): takes the workspace's tape (false,
  // and the forward recursions run, when it cannot be had). The elements' dx, dK and increment
  // derivatives at t0 stay where they are until `finish` reads them: the run leaves them alone.
  bool start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a, int32_t steps,
             bool inIncrement);
  bool active() const { return active_; }

  // One steady step, after the filter's steady data step: keeps v, f, K and x(t|t), and moves
  // the elements' noise-variance derivatives on, as the forward steady step does.
  void record(FilterModelState* model, const FilterStepOutputs* outputs,
              const double* updatedState, double varianceTolerance);
  // The increment's advance after the step just kept (in place of the elements' own advance).
  void recordIncrement(const GradientIncrementStep& s);

  // The last data step, after the filter's full step and in place of the full gradient step:
  // runs the backward recursions, adds every element's terms of the run and of this step to the
  // model state's accumulators and moves its noise-variance derivatives past this step. `dy`
  // and `dm` are the elements' increment derivatives at t0 (a and one value per active element),
  // read when the run started in the increment. Ends the run.
  void finish(FilterModelState* model, const StateSpaceSystemOps* ops, const FilterStepData* step,
              const FilterStepOutputs* outputs, double varianceTolerance, const double* dy,
              const double* dm);

 private:
  // Doubles of one step's record: v, f, whether the increment advanced after it, K and x(t|t)
  // (a values each); then the advance's m, u, 1 / F, 1 / F', and y, g' and w (a values each).
  int64_t recordSize() const { return 7 + 5 * int64_t{a_}; }

  bool active_ = false;
  bool inIncrement_ = false;  // the run started in the increment state
  int32_t a_ = 0;
  int32_t elements_ = 0;  // active elements
  int32_t steps_ = 0;     // steps kept
  double* records_ = nullptr;
  double* scratch_ = nullptr;  // what finish works in
};
