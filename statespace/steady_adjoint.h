// The derivative filters' state derivatives over the closing steady steps of a gradient pass,
// by one backward (adjoint) recursion for all parameter elements instead of one forward
// recursion each.
//
// In a steady or increment step of a single series (gradient_filter.h) the derivative filter of
// element j moves its predicted state derivative by
//   dx(t+1) = L(t) dx(t) + T r_j(t) + dT_j x(t|t),   L(t) = T (I - f K Z),
//   r_j(t) = v f (dK_j - f dF_j K),                   f = 1 / F, dF_j = Z dK_j + dH_j,
// and the step adds 2 v f dv = a(t)' dx(t) to the element's quadratic term, a(t) = -2 v f Z';
// the rest of what the step adds (dF f and -v^2 f^2 dF) does not involve dx. When these steps
// run up to the last data step (every later value observed), the sum of a(t)' dx(t) over them
// and the last step is
//   lambda(t0)' dx(t0) + sum over t of [ (T' lambda(t+1))' r_j(t) + lambda(t+1)' dT_j x(t|t) ],
// with lambda(n-1) = a(n-1) and lambda(t) = a(t) + L(t)' lambda(t+1): one recursion of the
// state's order shared by every element, where the forward recursions cost one each. The dT_j
// terms add up to the inner product of dT_j with M, the sum of lambda(t+1) x(t|t)', formed once
// at the end. Per element a step costs a dot product while the increment moves dK_j, and
// nothing once dK_j stays fixed: the terms of r_j then add up through sums shared by all.
//
// The result is the forward recursions' up to rounding (the sums run in another order). A step
// whose variance is below the tolerance moves nothing and adds nothing, which f = 0 gives.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

class SteadyAdjoint {
 public:
  // Whether the closing steps of a pass over this system may leave dx to the adjoint: a
  // block-diagonal T (its transpose is then formed inline) and explicit observation rows.
  static bool supports(const StateSpaceSystemOps* ops, const FilterStepData* step);

  // The first steady step of the closing run, `steps` steps before the last data step: takes
  // the workspace's tape (false, and the forward recursions run, when it cannot be had). The
  // elements' dx(t0) and (once the increment is spent) their dK stay where they are in the model
  // state until `finish` reads them.
  bool start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a, int32_t steps);
  bool active() const { return active_; }

  // One steady step, after the filter's steady data step: keeps v, f, K and x(t|t), and the
  // elements' dK while the increment moves them (`varyingGains`); moves the elements'
  // noise-variance derivatives on, as the forward steady step does.
  void record(FilterModelState* model, const FilterStepOutputs* outputs,
              const double* updatedState, bool varyingGains, double varianceTolerance);

  // At the last data step, before its full gradient step: runs the backward recursion from that
  // step's a(n-1), adds each element's terms of the kept steps to the model state's
  // accumulators and sets its dx to zero, so
  // that the full step adds only what does not involve dx. Ends the run.
  void finish(FilterModelState* model, const StateSpaceSystemOps* ops, const FilterStepData* step,
              const FilterStepOutputs* outputs, double varianceTolerance);

 private:
  // Doubles of one step's record: v, f, whether dK was kept, K (a values), x(t|t) (a values).
  int64_t recordSize() const { return 3 + 2 * int64_t{a_}; }

  bool active_ = false;
  int32_t a_ = 0;
  int32_t elements_ = 0;  // active elements
  int32_t steps_ = 0;     // steps kept
  int32_t capacity_ = 0;  // steps the tape holds
  double* records_ = nullptr;  // capacity_ records
  double* gains_ = nullptr;    // per step, per active element: dK (a values)
  double* scratch_ = nullptr;  // what finish works in
};
