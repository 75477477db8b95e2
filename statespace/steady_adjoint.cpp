#include "statespace/steady_adjoint.h"

#include <algorithm>

#include "runtime/missing.h"
#include "statespace/adjoint_support.h"
#include "statespace/block_transition.h"
#include "statespace/filter_pass_support.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"

using ssn_detail::backThroughAdvance;
using ssn_detail::CoState;
using ssn_detail::elementIsActive;
using ssn_detail::fixedGains;
using ssn_detail::withStateOrder;

namespace {

// How far ahead the backward recursions ask for the tape's records.
constexpr int32_t kPrefetchSteps = 4;

// What finish works in: two values per active element, eleven vectors of the state's order and
// three a by a sums (finish lays them out in this order).
int64_t scratchSize(int64_t a, int64_t elements) { return 2 * elements + 11 * a + 3 * a * a; }

}  // namespace

bool SteadyAdjoint::supports(const StateSpaceSystemOps* ops, const FilterStepData* step) {
  return ops->blocks != nullptr && step->observationOps == nullptr && step->rows != nullptr &&
         step->a > 0;
}

bool SteadyAdjoint::start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a,
                          int32_t steps, bool inIncrement) {
  active_ = false;
  a_ = a;
  elements_ = 0;
  for (int32_t j = 0; j < model->elementCount; ++j) elements_ += elementIsActive(model, j) ? 1 : 0;
  const int64_t need = int64_t{steps} * recordSize() + scratchSize(a, elements_);
  const int64_t whole = int64_t{std::max(workspace->n - 1, steps)} * recordSize() +
                        scratchSize(a, model->elementCount);
  if (steps <= 0 || ssnAdjointTape(workspace, need, whole) == nullptr) return false;
  records_ = workspace->adjointTape;
  scratch_ = records_ + int64_t{steps} * recordSize();
  steps_ = 0;
  inIncrement_ = inIncrement;
  active_ = true;
  return true;
}

void SteadyAdjoint::record(FilterModelState* model, const FilterStepOutputs* outputs,
                           const double* updatedState, double varianceTolerance) {
  const double F = outputs->errorVariances[0];
  double* r = records_ + steps_ * recordSize();
  r[0] = outputs->errors[0];
  r[1] = F >= varianceTolerance ? 1.0 / F : 0.0;
  r[2] = 0.0;
  // Copies of a few values a step: loops of the state order as a constant, not library calls.
  withStateOrder(a_, [&](auto a) {
    const double* K = outputs->gains;
    for (int32_t i = 0; i < a; ++i) r[3 + i] = K[i];
    for (int32_t i = 0; i < a; ++i) r[3 + a + i] = updatedState[i];
  });
  // The noise-variance derivatives move on as the forward steady step moves them.
  if (const double** dH = model->noiseVarianceDerivatives; dH != nullptr) {
    for (int32_t j = 0; j < model->elementCount; ++j) {
      if (elementIsActive(model, j) && dH[j] != nullptr) ++dH[j];
    }
  }
  ++steps_;
}

void SteadyAdjoint::recordIncrement(const GradientIncrementStep& s) {
  double* r = records_ + (steps_ - 1) * recordSize();
  r[2] = 1.0;
  ssn_detail::writeAdvance(r + 3 + 2 * a_, s, a_);
}

void SteadyAdjoint::finish(FilterModelState* model, const StateSpaceSystemOps* ops,
                           const FilterStepData* step, const FilterStepOutputs* outputs,
                           double varianceTolerance, const double* dy, const double* dm) {
  active_ = false;
  const int32_t k = elements_;
  const int32_t count = model->elementCount;
  const StateBlockOps* element = model->elementOps;
  // Each element's noise-variance derivatives: those of the last step at [0], of the kept
  // steps before it.
  const double** noise = model->noiseVarianceDerivatives;
  const auto hasNoise = [&](int32_t j) { return noise != nullptr && noise[j] != nullptr; };
  const auto dHAt = [&](int32_t j, int32_t t) { return noise[j][t - steps_]; };
  double* quadratic = scratch_;  // per active element
  double* logDet = quadratic + k;
  std::fill(quadratic, quadratic + 2 * int64_t{k}, 0.0);

  // The recursions' overflow or invalid operation is reported as the forward recursions'
  // checked additions would report theirs.
  ssnFpGuarded([&] {
    withStateOrder(a_, [&](auto a) {
      double* lambda = logDet + k;
      double* w = lambda + a;
      double* A = w + a;  // the step's weights of dK in the quadratic terms
      double* dw = A + a;
      double* Gt = dw + a;
      double* column = Gt + a;  // a column of dT_j
      double* unit = column + a;  // the same column of the identity
      double* vectors = unit + a;
      CoState q{vectors, vectors + a, vectors + 4 * a, 0.0};  // the quadratic terms
      CoState l{vectors + 2 * a, vectors + 3 * a, q.Mw + int64_t{a} * a, 0.0};  // log det
      double* Mx = l.Mw + int64_t{a} * a;  // the sum of lambda(t+1) x(t|t)'
      std::fill(vectors, Mx + int64_t{a} * a, 0.0);
      const double* z = step->rows;
      const BlockDiagonalTransition& T = *ops->blocks;
      // The sums that meet dT are formed where some element's dT reaches alone.
      ssn_detail::TransitionReach reach;
      ssn_detail::findTransitionReach(model, a, unit, column, &reach);

      // The last data step: dK is that of the last kept step after its advance; no transition.
      const double vLast = outputs->errors[0];
      const double FLast = outputs->errorVariances[0];
      const double fLast = !rtIsMissing(vLast) && FLast >= varianceTolerance ? 1.0 / FLast : 0.0;
      const double lastQuadratic = -vLast * vLast * fLast * fLast;
      fixedGains(z, a, nullptr, lastQuadratic, q);
      fixedGains(z, a, nullptr, fLast, l);
      for (int32_t j = 0, s = 0; j < count; ++j) {
        if (!elementIsActive(model, j)) continue;
        if (hasNoise(j)) {
          quadratic[s] += lastQuadratic * dHAt(j, steps_);
          logDet[s] += fLast * dHAt(j, steps_);
        }
        ++s;
      }
      for (int32_t r = 0; r < a; ++r) lambda[r] = -2.0 * vLast * fLast * z[r];

      for (int32_t t = steps_ - 1; t >= 0; --t) {
        const double* values = records_ + t * recordSize();
        // The tape runs backward: ask for what comes next a little ahead.
        if (t >= kPrefetchSteps) {
          const double* next = values - kPrefetchSteps * recordSize();
          for (int64_t i = 0; i < recordSize(); i += 8) __builtin_prefetch(next + i);
        }
        const double v = values[0];
        const double f = values[1];
        const double* K = values + 3;
        const double* x = K + a;
        // dx: lambda(t+1) meets dT_j x(t|t) and, through T', the step's r_j.
        ssn_detail::addReachedOuter(Mx, lambda, x, reach, a);
        ssnBlockTransitionTransposeTimesVector(T, lambda, w);
        const double kw = ssnVecDot(K, w, a);
        const double c = v * f;
        for (int32_t r = 0; r < a; ++r) A[r] = c * w[r];
        const double quadraticWeight = -c * c - c * f * kw;
        const double scale = f * (kw + 2.0 * v);
        for (int32_t r = 0; r < a; ++r) lambda[r] = w[r] - scale * z[r];
        // dK and the increment's derivatives.
        double qWeight = 0.0;
        double lWeight = 0.0;
        if (values[2] != 0.0) {
          const double* advance = values + 3 + 2 * a;
          qWeight = backThroughAdvance(advance, T, z, a, reach, A, quadraticWeight, q, dw, Gt);
          lWeight = backThroughAdvance(advance, T, z, a, reach, nullptr, f, l, dw, Gt);
        } else {
          qWeight = fixedGains(z, a, A, quadraticWeight, q);
          lWeight = fixedGains(z, a, nullptr, f, l);
        }
        if (noise != nullptr) {
          for (int32_t j = 0, s = 0; j < count; ++j) {
            if (!elementIsActive(model, j)) continue;
            if (hasNoise(j)) {
              const double h = dHAt(j, t);
              quadratic[s] += qWeight * h;
              logDet[s] += lWeight * h;
            }
            ++s;
          }
        }
      }

      for (int32_t j = 0, s = 0; j < count; ++j) {
        if (!elementIsActive(model, j)) continue;
        const ElementFilterRecord& e = model->currentRecords[j];
        quadratic[s] += ssnVecDot(lambda, e.dx, a) + ssnVecDot(q.G, e.dK, a);
        logDet[s] += ssnVecDot(l.G, e.dK, a);
        if (inIncrement_) {
          const double* d = dy + int64_t{s} * a;
          quadratic[s] += ssnVecDot(q.D, d, a) + q.mm * dm[s];
          logDet[s] += ssnVecDot(l.D, d, a) + l.mm * dm[s];
        }
        const int32_t kind = model->elementKinds != nullptr ? model->elementKinds[j] : 2;
        if (kind != 0 && element != nullptr) {
          // dT_j column by column, and its inner products with the sums it meets.
          for (int32_t col = 0; col < a; ++col) {
            ssn_detail::transitionDerivativeColumn(element, j, col, a, unit, column);
            for (int32_t r = 0; r < a; ++r) {
              const int64_t at = int64_t{r} * a + col;
              quadratic[s] += column[r] * (Mx[at] + q.Mw[at]);
              logDet[s] += column[r] * l.Mw[at];
            }
          }
        }
        ++s;
      }
    });
  });

  for (int32_t j = 0, s = 0; j < count; ++j) {
    if (!elementIsActive(model, j)) continue;
    ssn_detail::addCollapsedTerms(model, j, logDet[s], quadratic[s]);
    if (hasNoise(j)) ++noise[j];
    ++s;
  }
}
