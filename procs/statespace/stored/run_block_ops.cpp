// The stored-model path's derivative table of the gradient filter.
#include "procs/statespace/stored/run_block_ops.h"

#include <algorithm>

#include "procs/statespace/likelihood/transition_products.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspRunBlockOpsContext& contextOf(const StateBlockOps* ops) {
  return *static_cast<SspRunBlockOpsContext*>(ops->context);
}
int32_t stateDim(const SspRunBlockOpsContext& c) { return c.targets->stateDim; }
const SparseRows* transitionOf(const SspRunBlockOpsContext& c) {
  return c.system->builder->layout->system.transition;
}

void zero(double* p, int64_t n) {
  if (p != nullptr && n > 0) std::fill(p, p + n, 0.0);
}

// The derivatives of parameter j: named ones first, then the built-in ones.
int32_t derivative(SspRunBlockOpsContext& c, int32_t j, int32_t initial, double h, int32_t t) {
  SspRunModel& run = *c.system->run;
  const int32_t named = run.model.namedParmCount;
  if (j < named) return sspNamedParmSystemDeriv(j, run, *c.targets, initial, h, t);
  return sspUnnamedParmSystemDeriv(j - named, run, *c.targets, initial, h, t);
}

void elementAtTime(const StateBlockOps* ops, int32_t j, FilterSystemStep* step) {
  SspRunBlockOpsContext& c = contextOf(ops);
  if (stateDim(c) < 1) return;
  const int32_t t = step->time;
  const double h = sspRunSpacingAfter(*c.system, t);
  if (j >= c.system->run->model.namedParmCount && c.selectActive != 0) {
    const FilterModelState* state = c.system->run->model.filterSystem != nullptr
                                        ? c.system->run->model.filterSystem->modelState
                                        : nullptr;
    if (state != nullptr && state->elementActive != nullptr && state->elementActive[j] != 1)
      return;
  }
  if (const int32_t status = derivative(c, j, 0, h, t); status != 0 && c.status == 0)
    c.status = status;
}

void derivativeTimes(const StateBlockOps* ops, int32_t, const double* input, int32_t columns,
                     double* output, int32_t accumulate) {
  const SspRunBlockOpsContext& c = contextOf(ops);
  sspDerivativeTimes(c.targets->transition, stateDim(c), input, columns, output, accumulate);
}

void firstProduct(const StateBlockOps* ops, int32_t, const double* P, double* out,
                  int32_t accumulate) {
  const SspRunBlockOpsContext& c = contextOf(ops);
  sspDerivativeSandwich(c.targets->transition, transitionOf(c), true, stateDim(c), P, out,
                        accumulate);
}

void secondProduct(const StateBlockOps* ops, int32_t, const double* P, double* out,
                   int32_t accumulate) {
  const SspRunBlockOpsContext& c = contextOf(ops);
  sspDerivativeSandwich(c.targets->transition, transitionOf(c), false, stateDim(c), P, out,
                        accumulate);
}

void addCov(const StateBlockOps* ops, int32_t, const double* in, double* out) {
  const SspRunBlockOpsContext& c = contextOf(ops);
  ssnVecAdd(out, in, c.targets->covDeriv, static_cast<int32_t>(packedSize(stateDim(c))));
}

void addCross(const StateBlockOps* ops, int32_t, const double* in, double* out) {
  const SspRunBlockOpsContext& c = contextOf(ops);
  ssnVecAdd(out, in, c.crossDeriv, stateDim(c) * c.augmentedCount);
}

}  // namespace

void sspFillRunBlockOps(StateBlockOps& ops, SspRunBlockOpsContext& context) {
  ops = StateBlockOps{};
  ops.elementVarying = 1;
  ops.context = &context;
  ops.elementAtTime = elementAtTime;
  ops.derivativeTimesColumns = derivativeTimes;
  ops.firstDerivativeProduct = firstProduct;
  ops.secondDerivativeProduct = secondProduct;
  ops.addDerivativeCovariance = addCov;
  ops.addDerivativeRegression = context.crossDeriv != nullptr ? addCross : nullptr;
}

void sspCbResetDerivRecordsB(FilterModelState* state) {
  if (state == nullptr || state->elementOps == nullptr) return;
  SspRunBlockOpsContext& c = contextOf(state->elementOps);
  if (c.obsDerivs.rewind != nullptr) c.obsDerivs.rewind(c.obsDerivs.context);
  const int32_t p = state->elementCount;
  const int64_t a = stateDim(c), b = c.augmentedCount, series = c.seriesCapacity;
  for (ElementFilterRecord* set : {state->currentRecords, state->previousRecords}) {
    if (set == nullptr) continue;
    for (int32_t j = 0; j < p; ++j) {
      ElementFilterRecord& e = set[j];
      zero(e.dx, a);
      zero(e.dP, packedSize(a));
      zero(e.dK, series * a);
      if (b > 0) {
        zero(e.ds, b);
        zero(e.dA, a * b);
        zero(e.dS, packedSize(b));
        zero(e.dE, series * b);
        if (state->secondAugmentation != 0) {
          zero(e.dS2, packedSize(b));
          zero(e.dA2, a * b);
          zero(e.dSecondRows, series * b);
        }
      }
    }
  }
  for (double* accumulator :
       {state->collapsedGradient, state->diffuseGradient, state->diffuseLogDetTerms,
        state->collapsedLogDetTerms, state->diffuseQuadraticTerms, state->collapsedQuadraticTerms,
        state->s2Terms})
    zero(accumulator, p);
  const int64_t packed = packedSize(a);
  double* dP0 = c.targets->initialDeriv;
  for (int32_t j = 0; j < p && state->currentRecords != nullptr; ++j) {
    // A parameter whose derivative cannot be formed starts at zero.
    zero(dP0, packed);
    derivative(c, j, 1, 0.0, 0);
    if (dP0 != nullptr && state->currentRecords[j].dP != nullptr)
      std::copy(dP0, dP0 + packed, state->currentRecords[j].dP);
  }
}

int32_t sspSetUpDerivRecordsB(FilterModelState& state, HostPool* pool,
                              const SspRunBlockOpsContext& context, int32_t secondAugmentation) {
  const int32_t p = state.elementCount;
  ElementFilterRecord* records = nullptr;
  const int32_t status =
      ssnAllocRunRecords(pool, stateDim(context), context.augmentedCount, context.seriesCapacity,
                         secondAugmentation, 2 * p + 2, &records);
  if (status != 0) {
    state.currentRecords = state.previousRecords = nullptr;
    return status;
  }
  state.currentRecords = records;
  state.previousRecords = records + p;
  state.secondAugmentation = 0;
  auto* active = const_cast<int32_t*>(state.elementActive);
  for (int32_t j = 0; j < p; ++j) {
    // The diffuse cross products belong to the pass, not to a time step: both halves share them.
    ElementFilterRecord& first = records[j];
    ElementFilterRecord& second = records[p + j];
    second.dS = first.dS;
    second.ds = first.ds;
    if (secondAugmentation != 0) second.dS2 = first.dS2;
    if (active != nullptr) active[j] = 1;
  }
  state.gradientStep = ssnGradientStep;
  state.elementTransition = ssnGradientTransition;
  state.elementSwap = ssnElementSwap;
  state.passStart = sspCbResetDerivRecordsB;
  return 0;
}

}  // namespace ssm
