#include "statespace/steady_adjoint.h"

#include <algorithm>

#include "runtime/missing.h"
#include "statespace/block_transition.h"
#include "statespace/filter_pass_support.h"
#include "statespace/fp_guard.h"
#include "statespace/vector_kernels.h"

using ssn_detail::withStateOrder;

namespace {

// The most doubles a tape may take: a longer closing run keeps the forward recursions.
constexpr int64_t kTapeLimit = int64_t{1} << 22;

bool isActive(const FilterModelState* model, int32_t j) {
  return model->elementActive == nullptr || model->elementActive[j] == 1;
}

void addTo(double* accumulator, int32_t j, double value) {
  if (accumulator != nullptr) accumulator[j] += value;
}

}  // namespace

bool SteadyAdjoint::supports(const StateSpaceSystemOps* ops, const FilterStepData* step) {
  return ops->blocks != nullptr && step->observationOps == nullptr && step->rows != nullptr &&
         step->a > 0;
}

bool SteadyAdjoint::start(FilterWorkspace* workspace, const FilterModelState* model, int32_t a,
                          int32_t steps) {
  active_ = false;
  a_ = a;
  elements_ = 0;
  for (int32_t j = 0; j < model->elementCount; ++j) elements_ += isActive(model, j) ? 1 : 0;
  const int64_t k = elements_;
  const int64_t scratch = 5 * int64_t{a} + int64_t{a} * a + 3 * k;
  const int64_t need = int64_t{steps} * (recordSize() + k * a) + scratch;
  if (steps <= 0 || need > kTapeLimit) return false;
  if (workspace->adjointTapeSize < need) {
    // Room for a run over the whole sample with every element active, so that the later passes
    // of the workspace (whose runs start elsewhere) take no more of the pool.
    const int64_t whole = int64_t{std::max(workspace->n - 1, steps)} *
                              (recordSize() + int64_t{model->elementCount} * a) +
                          5 * int64_t{a} + int64_t{a} * a + 3 * int64_t{model->elementCount};
    const int64_t size = whole <= kTapeLimit ? whole : need;
    HostPool* pool = workspace->pool;
    void* tape = pool != nullptr ? pool->allocate(pool, size * int64_t{sizeof(double)}, 0) : nullptr;
    if (tape == nullptr) return false;
    workspace->adjointTape = static_cast<double*>(tape);
    workspace->adjointTapeSize = size;
  }
  records_ = workspace->adjointTape;
  gains_ = records_ + int64_t{steps} * recordSize();
  scratch_ = gains_ + int64_t{steps} * k * a;
  capacity_ = steps;
  steps_ = 0;
  active_ = true;
  return true;
}

void SteadyAdjoint::record(FilterModelState* model, const FilterStepOutputs* outputs,
                           const double* updatedState, bool varyingGains,
                           double varianceTolerance) {
  const int32_t a = a_;
  const double F = outputs->errorVariances[0];
  double* r = records_ + steps_ * recordSize();
  r[0] = outputs->errors[0];
  r[1] = F >= varianceTolerance ? 1.0 / F : 0.0;
  r[2] = varyingGains ? 1.0 : 0.0;
  std::copy(outputs->gains, outputs->gains + a, r + 3);
  std::copy(updatedState, updatedState + a, r + 3 + a);
  // The noise-variance derivatives move on as the forward steady step moves them (the
  // increment's advance reads them after it).
  if (const double** dH = model->noiseVarianceDerivatives; dH != nullptr) {
    for (int32_t j = 0; j < model->elementCount; ++j) {
      if (isActive(model, j) && dH[j] != nullptr) ++dH[j];
    }
  }
  if (varyingGains) {
    double* dK = gains_ + int64_t{steps_} * elements_ * a;
    for (int32_t j = 0; j < model->elementCount; ++j) {
      if (!isActive(model, j)) continue;
      const double* from = model->currentRecords[j].dK;
      dK = std::copy(from, from + a, dK);
    }
  }
  ++steps_;
}

void SteadyAdjoint::finish(FilterModelState* model, const StateSpaceSystemOps* ops,
                           const FilterStepData* step, const FilterStepOutputs* outputs,
                           double varianceTolerance) {
  active_ = false;
  const int32_t k = elements_;
  const int32_t count = model->elementCount;
  const StateBlockOps* element = model->elementOps;
  // Each element's noise-variance derivatives from the first kept step on.
  const double** noise = model->noiseVarianceDerivatives;
  const auto dHAt = [&](int32_t j, int32_t t) { return noise[j][t - steps_]; };
  double* terms = scratch_;        // per active element: the terms that involve dx
  double* logDet = terms + k;      // per active element: the sum of dF f
  double* quadratic = logDet + k;  // per active element: the sum of -v^2 f^2 dF
  std::fill(terms, terms + 3 * int64_t{k}, 0.0);

  // The recursion's overflow or invalid operation is reported as the forward recursions'
  // checked additions would report theirs.
  ssnFpGuarded([&] {
    withStateOrder(a_, [&](auto a) {
      double* lambda = quadratic + k;
      double* w = lambda + a;
      double* shared = w + a;       // the sum of v f w over the steps with dK fixed
      double* column = shared + a;  // a column of dT_j
      double* unit = column + a;    // the same column of the identity
      double* M = unit + a;         // a by a, row-major: the sum of lambda(t+1) x(t|t)'
      std::fill(shared, shared + a, 0.0);
      std::fill(M, M + int64_t{a} * a, 0.0);
      const double* z = step->rows;
      const BlockDiagonalTransition& T = *ops->blocks;
      // Over the steps with dK fixed: the sums of v f^2 K'w, of f and of v^2 f^2.
      double sharedGain = 0.0;
      double sharedF = 0.0;
      double sharedSquares = 0.0;

      const double vLast = outputs->errors[0];
      const double FLast = outputs->errorVariances[0];
      const double fLast = !rtIsMissing(vLast) && FLast >= varianceTolerance ? 1.0 / FLast : 0.0;
      for (int32_t r = 0; r < a; ++r) lambda[r] = -2.0 * vLast * fLast * z[r];
      for (int32_t t = steps_ - 1; t >= 0; --t) {
        const double* values = records_ + t * recordSize();
        const double v = values[0];
        const double f = values[1];
        const double* K = values + 3;
        const double* x = K + a;
        for (int32_t r = 0; r < a; ++r) {
          double* row = M + int64_t{r} * a;
          for (int32_t c = 0; c < a; ++c) row[c] += lambda[r] * x[c];
        }
        ssnBlockTransitionTransposeTimesVector(T, lambda, w);
        const double kw = ssnVecDot(K, w, a);
        const double c = v * f;
        if (values[2] != 0.0) {
          const double* dK = gains_ + int64_t{t} * k * a;
          int32_t s = 0;
          for (int32_t j = 0; j < count; ++j) {
            if (!isActive(model, j)) continue;
            double dF = ssnObsRowDot(step, 0, dK, a);
            if (noise != nullptr && noise[j] != nullptr) dF += dHAt(j, t);
            terms[s] += c * ssnVecDot(w, dK, a) - c * f * dF * kw;
            logDet[s] += dF * f;
            quadratic[s] -= v * c * f * dF;
            dK += a;
            ++s;
          }
        } else {
          for (int32_t r = 0; r < a; ++r) shared[r] += c * w[r];
          sharedGain += c * f * kw;
          sharedF += f;
          sharedSquares += c * c;
          if (noise != nullptr) {
            int32_t s = 0;
            for (int32_t j = 0; j < count; ++j) {
              if (!isActive(model, j)) continue;
              if (noise[j] != nullptr) {
                const double h = dHAt(j, t);
                terms[s] -= c * f * kw * h;
                logDet[s] += f * h;
                quadratic[s] -= c * c * h;
              }
              ++s;
            }
          }
        }
        const double scale = f * (kw + 2.0 * v);
        for (int32_t r = 0; r < a; ++r) lambda[r] = w[r] - scale * z[r];
      }

      int32_t s = 0;
      for (int32_t j = 0; j < count; ++j) {
        if (!isActive(model, j)) continue;
        const ElementFilterRecord& e = model->currentRecords[j];
        const double zdK = ssnObsRowDot(step, 0, e.dK, a);
        terms[s] += ssnVecDot(lambda, e.dx, a) + ssnVecDot(shared, e.dK, a) - sharedGain * zdK;
        logDet[s] += zdK * sharedF;
        quadratic[s] -= zdK * sharedSquares;
        const int32_t kind = model->elementKinds != nullptr ? model->elementKinds[j] : 2;
        if (kind != 0 && element != nullptr) {
          // dT_j column by column, and its inner product with M.
          for (int32_t col = 0; col < a; ++col) {
            std::fill(unit, unit + a, 0.0);
            std::fill(column, column + a, 0.0);
            unit[col] = 1.0;
            element->derivativeTimesColumns(element, j, unit, 1, column, 1);
            for (int32_t r = 0; r < a; ++r) terms[s] += column[r] * M[int64_t{r} * a + col];
          }
        }
        ++s;
      }
    });
  });

  int32_t s = 0;
  for (int32_t j = 0; j < count; ++j) {
    if (!isActive(model, j)) continue;
    const double q = quadratic[s] + terms[s];
    addTo(model->collapsedGradient, j, logDet[s] + q);
    addTo(model->collapsedLogDetTerms, j, logDet[s]);
    addTo(model->collapsedQuadraticTerms, j, q);
    ElementFilterRecord& e = model->currentRecords[j];
    std::fill(e.dx, e.dx + a_, 0.0);
    ++s;
  }
}
