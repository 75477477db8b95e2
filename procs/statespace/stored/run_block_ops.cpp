// The stored-model path's derivative table of the gradient filter.
#include "procs/statespace/stored/run_block_ops.h"

#include <algorithm>

#include "procs/statespace/likelihood/transition_products.h"
#include "procs/statespace/model/derivative_records.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

// The length of one triangle with its diagonal: order 3 gives 6.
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
  // With 3 named parameters, j = 2 is the last named one and j = 4 becomes built-in parameter 1.
  SspRunModel& run = *c.system->run;
  const int32_t named = run.model.namedParmCount;
  if (j < named) return sspNamedParmSystemDeriv(j, run, *c.targets, initial, h, t);
  return sspUnnamedParmSystemDeriv(j - named, run, *c.targets, initial, h, t);
}

void elementAtTime(const StateBlockOps* ops, int32_t j, FilterSystemStep* step) {
  SspRunBlockOpsContext& c = contextOf(ops);
  if (stateDim(c) < 1) return;
  const int32_t t = step->time;
  // The spacing is the one that follows this time point, since the derivatives belong to the step
  // leaving it.
  const double h = sspRunSpacingAfter(*c.system, t);
  // Only built-in parameters can be skipped. A skipped one leaves the shared targets holding the
  // previous parameter's derivatives, so no products may be formed for it.
  if (j >= c.system->run->model.namedParmCount && c.selectActive != 0) {
    const FilterModelState* state = c.system->run->model.filterSystem != nullptr
                                        ? c.system->run->model.filterSystem->modelState
                                        : nullptr;
    if (state != nullptr && state->elementActive != nullptr && state->elementActive[j] != 1)
      return;
  }
  // The slot returns nothing, so the first failure is kept in the context and later ones do not
  // replace it; whoever runs the pass must look there afterwards.
  if (const int32_t status = derivative(c, j, 0, h, t); status != 0 && c.status == 0)
    c.status = status;
}

// One shared set of derivatives for whichever parameter the set-time slot filled last.
SspDerivativeProducts derivativesOf(const StateBlockOps* ops, int32_t) {
  // The parameter index is ignored, so elementAtTime must have run for the same parameter just
  // before, or the products would use another parameter's dT and dQ.
  const SspRunBlockOpsContext& c = contextOf(ops);
  return {c.targets->transition, transitionOf(c),    c.targets->covDeriv,
          c.crossDeriv,          c.augmentedCount,   stateDim(c)};
}

}  // namespace

void sspFillRunBlockOps(StateBlockOps& ops, SspRunBlockOpsContext& context) {
  // Reset first, so that a slot not filled below keeps its default instead of an entry from
  // earlier use.
  ops = StateBlockOps{};
  ops.elementVarying = 1;
  ops.context = &context;
  ops.elementAtTime = elementAtTime;
  sspFillDerivativeSlots<derivativesOf>(ops, context.crossDeriv != nullptr);
}

void sspCbResetDerivRecordsB(FilterModelState* state) {
  if (state == nullptr || state->elementOps == nullptr) return;
  SspRunBlockOpsContext& c = contextOf(state->elementOps);
  if (c.obsDerivs.rewind != nullptr) c.obsDerivs.rewind(c.obsDerivs.context);
  const int32_t p = state->elementCount;
  const int64_t a = stateDim(c);
  // Clearing has to come before the loop, which writes the starting dP into these same records.
  sspClearDerivativeRecords(*state, {a, c.augmentedCount, c.seriesCapacity});
  const int64_t packed = packedSize(a);
  double* dP0 = c.targets->initialDeriv;
  for (int32_t j = 0; j < p && state->currentRecords != nullptr; ++j) {
    // A parameter whose derivative cannot be formed starts at zero.
    zero(dP0, packed);
    // All parameters share one dP0 buffer, so it is zeroed before each call and copied out before
    // the next parameter overwrites it.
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
    // With both halves null, the loop of the pass-start hook has nothing to fill; the hooks below
    // are not installed either.
    state.currentRecords = state.previousRecords = nullptr;
    return status;
  }
  sspPairDerivativeRecords(state, records, secondAugmentation != 0);
  state.gradientStep = ssnGradientStep;
  state.elementTransition = ssnGradientTransition;
  state.elementSwap = ssnElementSwap;
  // The hook finds its context through the state's elementOps, which is not set here; until that
  // table is attached the hook returns at once and no record is started at dP*.
  state.passStart = sspCbResetDerivRecordsB;
  return 0;
}

}  // namespace ssm
