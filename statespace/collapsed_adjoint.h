// The derivative filters of a pass after its collapse, by backward (adjoint) recursions
// shared by all parameter elements instead of a forward recursion for each.
//
// After the collapse, at a step of a single series, the derivative filter of element j moves by
//   dv = -Z dx,   dK = dP Z',   dF = Z dK + dH_j,   f = 1 / F,   c = v f,
//   dx(t|t) = dx + c dK + f K (dv - c dF),
//   dP(t|t) = dP - f (dK K' + K dK') + f^2 dF K K',
//   dx(t+1) = T dx(t|t) + dT_j x(t|t),
//   dP(t+1) = T dP(t|t) T' + dT_j P(t|t) T' + T P(t|t) dT_j' + dQ_j,
// (K = P Z', unscaled), and the step adds f dF to the element's log-determinant term and
// -2 c Z dx - c^2 dF to its quadratic term. In a steady step P, K and F stay those of the last
// full step, and so do dP and dK: only dx moves.
//
// So the run's sum of log-determinant terms and its sum of quadratic terms are each linear in the
// element's dx and dP at the run's first step t0 and in its forcings dT_j, dQ_j and dH_j, with
// coefficients that all elements share: co-states lambda (of dx; zero for the log-determinant
// terms, which dx does not reach) and Lambda (of dP, symmetric), run once backward from the last
// data step. Through a transition
//   lambda(t|t) = T' lambda(t+1),   Lambda(t|t) = T' Lambda(t+1) T   (a steady step keeps Lambda),
// and through the update of a full step
//   lambda(t) = lambda(t|t) - (f K' lambda(t|t) + 2 c) Z',
//   g = c lambda(t|t) - 2 f Lambda(t|t) K + G,   G the co-state of a dK that steady steps kept,
//   w = f^2 K' Lambda(t|t) K - c f K' lambda(t|t) - c^2   (log determinant: f^2 K' Lambda K + f),
//   Lambda(t) = Lambda(t|t) + (g Z + Z' g') / 2 + w Z' Z,
// while a steady step adds c lambda(t|t) + w Z' to G (w without its Lambda term). The element's
// terms are then
//   lambda(t0)' dx + <Lambda(t0), dP> + sum_t w(t) dH_j(t)
//     + <dT_j, sum_t lambda(t+1) x(t|t)' + 2 Lambda(t+1) T P(t|t)> + <dQ_j, sum_t Lambda(t+1)>,
// the sums over the transitions of full steps for the terms in P (a steady transition moves no dP).
// While the increment state moves the gains (gradient_filter.h), each element's dK follows the
// rank-one recursion of the increment's derivatives (dy, dm, dK), and its dP takes their
// increments m (dy y' + y dy') + dm y y': the co-states of (dy, dm, dK) run backward through
// those advances as in the closing steady run's adjoint (adjoint_support.h), each added
// increment puts 2 m Lambda y into that of dy and y' Lambda y into that of dm, and where the
// increment started, from dm = D_pp and dy_r = (D_rp - dm y_r) / m (D = dP(t+1) - dP(t), p the
// pivot), their co-states become a term of Lambda(t+1) and its opposite in Lambda(t).
//
// A step then costs the same for any number of elements; the result is the forward recursions'
// up to rounding (the sums run in another order), with one difference of method: the steady and
// increment states are entered on P's own tests, the elements' dP being out of sight, and the
// increment ends with P's own test (as in the closing run's adjoint).
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"

class CollapsedAdjoint {
 public:
  // The first step of the run, `steps` data steps before the end of the data with this one:
  // takes the workspace's tape (false, and the forward recursions run, when it cannot be had).
  // The elements' dx and dP at t0 stay where they are until `finish` reads them: the run leaves
  // the element records alone.
  bool start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a, int32_t steps);
  bool active() const { return active_; }

  // A full data step, after the filter's: keeps v, f, K, x(t|t) and P(t|t).
  void recordFull(const FilterStepOutputs* outputs, const FilterStateRecord* updated,
                  double varianceTolerance);
  // A steady data step, after the filter's steady step: keeps v, f, K and x(t|t).
  void recordSteady(const FilterStepOutputs* outputs, const double* updatedState,
                    double varianceTolerance);
  // The increment state starts after the full step just kept, with y's pivot `pivot` (its first
  // advance follows).
  void recordIncrementStart(int32_t pivot);
  // The increment's advance after the step just kept.
  void recordIncrement(const GradientIncrementStep& s);

  // After the last data step was kept: runs the backward recursions, adds every element's terms
  // of the run to the model state's accumulators and moves its noise-variance derivatives past
  // the run (they stay at its first step until then). Ends the run.
  void finish(FilterModelState* model, const StateSpaceSystemOps* ops, const FilterStepData* step);

 private:
  // Doubles of one step's record: whether it is a full step, v, f; whether an advance of the
  // increment follows it, whether that advance adds the increment to P, whether the increment
  // starts after it, y's pivot; the advance's m, u, 1 / F, 1 / F', y, g' and w (a values each);
  // K and x(t|t) (a values each) and P(t|t) packed.
  static constexpr int64_t kAdvance = 7;  // where the advance starts
  int64_t recordSize() const { return kAdvance + 4 + 5 * int64_t{a_} + int64_t{a_} * (a_ + 1) / 2; }
  int64_t gainsAt() const { return kAdvance + 4 + 3 * int64_t{a_}; }
  double* record(const FilterStepOutputs* outputs, const double* updatedState,
                 double varianceTolerance, bool full);

  bool active_ = false;
  int32_t a_ = 0;
  int32_t elements_ = 0;  // active elements
  int32_t steps_ = 0;     // steps kept
  double* records_ = nullptr;
  double* scratch_ = nullptr;  // what finish works in
};
