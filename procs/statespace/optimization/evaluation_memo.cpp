// SspEvaluationMemo: the fit's evaluations with the repeats served from the first ones.
#include "procs/statespace/optimization/evaluation_memo.h"

#include <algorithm>
#include <cstring>

#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/adjoint_rows.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective.h"
#include "runtime/missing.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

// Whether the adjoint evaluation's filter pass is, at every parameter value, the plain
// objective's pass: the same likelihood (the diffuse one), a workspace that keeps per-step
// records in both (a likelihood-only pass rounds differently), and no parameter that runs the
// filter's derivative recursions, at the start (anyActiveRow) or at some values (a loading row
// next to an observation without noise).
bool adjointFilterIsValuePass(const SspContext& c) {
  const SspEngineBinding* b = sspEngineOf(c);
  if (!c.estimation.useAdjoint || c.estimation.likelihoodVariant || c.estimation.anyActiveRow ||
      c.estimation.parmCount <= 0 || b == nullptr || b->workspace == nullptr ||
      b->records == nullptr || sspModelStateOf(c) == nullptr ||
      b->workspace->mode == kWorkspaceLikelihood)
    return false;
  for (int32_t j = 0; j < c.estimation.parmsParmCount; ++j)
    if (sspAdjointLoadingRow(c, j)) return false;
  return true;
}

}  // namespace

SspEvaluationMemo::SspEvaluationMemo(const SspContext& context)
    : n_(std::max(context.estimation.parmCount, 0)),
      adjoint_(context.estimation.useAdjoint),
      adjointFilter_(adjointFilterIsValuePass(context)) {
  // Enough for the differenced Hessian's ends and its centre.
  slots_ = n_ > 0 ? 2 * n_ + 2 : 0;
  points_.assign(size_t(slots_) * size_t(n_), 0.0);
  gradients_.assign(size_t(slots_) * size_t(n_), 0.0);
  values_.assign(size_t(slots_), 0.0);
  filled_.assign(size_t(slots_), 0);
  filteredPoint_.assign(size_t(n_), 0.0);
  gradientPoint_.assign(size_t(n_), 0.0);
  lastPoint_.assign(size_t(n_), 0.0);
}

const double* SspEvaluationMemo::currentPoint(const SspContext& context) const {
  return context.estimation.parmValue;
}

bool SspEvaluationMemo::samePoint(const double* a, const double* b) const {
  return std::memcmp(a, b, sizeof(double) * size_t(n_)) == 0;
}

bool SspEvaluationMemo::nothingRanSince(const SspContext& context) const {
  return context.estimation.filterPasses == heldPasses_;
}

int32_t SspEvaluationMemo::keptGradient(const SspContext& context) const {
  const double* x = currentPoint(context);
  if (x == nullptr) return -1;
  for (int32_t s = 0; s < slots_; ++s)
    if (filled_[size_t(s)] != 0 && samePoint(points_.data() + size_t(s) * n_, x)) return s;
  return -1;
}

void SspEvaluationMemo::keepGradient(const SspContext& context, double f, const double* g) {
  const double* x = currentPoint(context);
  if (slots_ == 0 || x == nullptr) return;
  const size_t s = size_t(nextSlot_);
  std::copy(x, x + n_, points_.begin() + s * n_);
  std::copy(g, g + n_, gradients_.begin() + s * n_);
  values_[s] = f;
  filled_[s] = 1;
  nextSlot_ = (nextSlot_ + 1) % slots_;
}

void SspEvaluationMemo::remember(const SspContext& context, bool gradient, bool plain,
                                 bool succeeded) {
  lastGradient_ = gradient;
  lastPlain_ = plain;
  lastSucceeded_ = succeeded;
  if (const double* x = currentPoint(context); x != nullptr)
    std::copy(x, x + n_, lastPoint_.begin());
}

int32_t SspEvaluationMemo::plainGradient(SspContext& context, double* f, double* g) const {
  return adjoint_ ? sspObjectiveAdjoint(context, f, g) : sspObjectiveGrad(context, f, g);
}

int32_t SspEvaluationMemo::value(SspContext& context, double* f) {
  gradientHeld_ = false;
  filterHeld_ = false;
  const double* x = currentPoint(context);
  if (!adjointFilter_ || x == nullptr) {
    const int32_t status = sspObjective(context, f);
    remember(context, false, true, status == 0);
    return status;
  }
  *f = kRtMissing;
  SspAdjointFiltered filtered;
  const int32_t status = sspObjectiveAdjointFilter(context, &filtered, nullptr);
  // No adjoint evaluation could be made (nothing was run), or its pass ran derivative
  // recursions, which the set-up rules out (such a pass is not the plain objective's): the
  // plain objective.
  if (status == kSspEngineNoRecords || status == kSspEngineNoWorkVectors ||
      (status == 0 && filtered.derivativeRecursions)) {
    const int32_t plain = sspObjective(context, f);
    remember(context, false, true, plain == 0);
    return plain;
  }
  if (status == 0) {
    *f = filtered.half;
    context.estimation.lastObjective = filtered.half;  // as the plain objective leaves it
    filterHeld_ = true;
    heldPasses_ = context.estimation.filterPasses;
    filtered_ = filtered;
    std::copy(x, x + n_, filteredPoint_.begin());
  }
  remember(context, false, false, status == 0);
  return status;
}

int32_t SspEvaluationMemo::gradient(SspContext& context, double* f, double* g) {
  const double* x = currentPoint(context);
  if (x == nullptr || n_ == 0) {
    filterHeld_ = gradientHeld_ = false;
    lastPlain_ = true;
    return plainGradient(context, f, g);
  }
  if (const int32_t s = keptGradient(context); s >= 0) {
    *f = values_[size_t(s)];
    std::copy(gradients_.begin() + size_t(s) * n_, gradients_.begin() + size_t(s + 1) * n_, g);
    remember(context, true,
             gradientHeld_ && nothingRanSince(context) && samePoint(gradientPoint_.data(), x),
             true);
    return 0;
  }
  const bool smoothOnly = adjoint_ && filterHeld_ && nothingRanSince(context) &&
                          samePoint(filteredPoint_.data(), x);
  const int32_t status = smoothOnly ? sspObjectiveAdjointSmooth(context, filtered_, f, g)
                                    : plainGradient(context, f, g);
  filterHeld_ = false;
  gradientHeld_ = status == 0;
  if (status == 0) {
    keepGradient(context, *f, g);
    std::copy(x, x + n_, gradientPoint_.begin());
    heldPasses_ = context.estimation.filterPasses;
  }
  remember(context, true, true, status == 0);
  return status;
}

void SspEvaluationMemo::finish(SspContext& context) {
  // A failed evaluation is not made again (its notes would be written twice).
  if (lastPlain_ || !lastSucceeded_ || context.estimation.parmValue == nullptr || n_ == 0) return;
  double* parms = context.estimation.parmValue;
  const std::vector<double> kept(parms, parms + n_);
  std::copy(lastPoint_.begin(), lastPoint_.end(), parms);
  double f = kRtMissing;
  if (lastGradient_) {
    std::vector<double> g(size_t(n_), 0.0);
    plainGradient(context, &f, g.data());
  } else {
    sspObjective(context, &f);
  }
  std::copy(kept.begin(), kept.end(), parms);
  lastPlain_ = true;
}

}  // namespace ssm
