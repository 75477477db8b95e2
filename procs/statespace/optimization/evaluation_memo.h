// The evaluations of one likelihood fit on the main run path, made so that no filter pass is
// run twice for the same parameter values. Two repeats are common: a trust-region or Newton
// search computes the objective at a trial point and, once it accepts the point, the objective
// and gradient there; and the differenced Hessian of its last iteration and that of its final
// status check (and the gradient at the estimates, which the service evaluates again) step to
// the same points. An evaluation is a function of the parameter values alone (the bits of
// parmValue: the programming statements read only the data and the parameters), so a repeat may
// be served from what the first one gave:
// - a gradient at parameter values whose gradient was already computed is that result again;
// - when the gradient is the adjoint one and no parameter runs the filter's derivative
//   recursions, the objective is computed by the adjoint evaluation's own filter pass (its
//   first half, whose objective is the plain pass's: the same filter over the same system), and
//   a gradient asked for right after it at the same values runs only the smoothing half.
// What the model holds after a served evaluation is that of another evaluation; the model is
// put back after the fit (finish) as the optimizer's last evaluation would have left it, which
// is what the stages after the fit read.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/likelihood/objective_pass.h"

namespace ssm {

class SspEvaluationMemo {
 public:
  // For the fit of the context's parameters as they are set up now.
  explicit SspEvaluationMemo(const SspContext& context);

  // The objective, and the objective with the gradient of the run's gradient pass (the
  // adjoint or the sensitivity pass), at parmValue: the statuses and values of sspObjective
  // and of sspObjectiveAdjoint or sspObjectiveGrad.
  int32_t value(SspContext& context, double* f);
  int32_t gradient(SspContext& context, double* f, double* g);

  // After the fit: the last evaluation asked for is made again, plainly, when the model does
  // not hold what it left (parmValue is kept as the fit left it).
  void finish(SspContext& context);

  // Whether the objective is computed by the adjoint evaluation's filter pass.
  bool valuesByAdjointFilter() const { return adjointFilter_; }

 private:
  int32_t plainGradient(SspContext& context, double* f, double* g) const;
  bool samePoint(const double* a, const double* b) const;
  const double* currentPoint(const SspContext& context) const;
  // The slot of a gradient kept for the current parameter values, or -1.
  int32_t keptGradient(const SspContext& context) const;
  // Whether no filter pass has run since the memo's last one.
  bool nothingRanSince(const SspContext& context) const;
  void keepGradient(const SspContext& context, double f, const double* g);
  void remember(const SspContext& context, bool gradient, bool plain, bool succeeded);

  int32_t n_ = 0;
  bool adjoint_ = false;
  bool adjointFilter_ = false;
  // Gradients kept: slots of (point, objective, gradient), the oldest overwritten first.
  int32_t slots_ = 0;
  int32_t nextSlot_ = 0;
  std::vector<double> points_, values_, gradients_;
  std::vector<char> filled_;
  // The records hold the filter pass of an adjoint evaluation at filteredPoint_ (made for the
  // objective there): no pass has run since (the context's count of filter passes is still
  // heldPasses_).
  bool filterHeld_ = false;
  int64_t heldPasses_ = 0;
  std::vector<double> filteredPoint_;
  SspAdjointFiltered filtered_;
  // The model holds what a plain gradient evaluation at gradientPoint_ left (while the count of
  // filter passes is still heldPasses_).
  bool gradientHeld_ = false;
  std::vector<double> gradientPoint_;
  // The last evaluation asked for: its kind and point, and whether the model holds what it
  // would have left made plainly.
  bool lastGradient_ = false;
  bool lastPlain_ = true;
  bool lastSucceeded_ = false;
  std::vector<double> lastPoint_;
};

}  // namespace ssm
