// Filter record allocation and parameter classification of the state space procedure.
#include "procs/statespace/model/filter_handoff.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/statements/declaration_records.h"
#include "statespace/filter_workspace.h"

namespace ssm {

namespace {

// Makes three blocks and cuts them into the per-parameter arrays: with p = 3, 24 doubles for the
// model state, 6 for the two work arrays and 6 integers. The sizes must match what
// sspPointModelState carves out.
SspFilterParmRecord* makeParmRecord(SspContext& context, int32_t p) {
  auto* record = sspStepArray<SspFilterParmRecord>(context, 1);
  double* eight = sspStepArray<double>(context, 8 * int64_t{p});
  double* two = sspStepArray<double>(context, 2 * int64_t{p});
  int32_t* ints = sspStepArray<int32_t>(context, 2 * int64_t{p});
  sspPointModelState(record->state, p, eight, ints);
  record->parmWork[0] = two;
  record->parmWork[1] = two + p;
  return record;
}

// The spare lag columns that no pre-sample term takes are loaded by nothing: the filter leaves
// them out of the identification of the diffuse part (null when there are none).
const char* idleColumns(SspContext& context) {
  // Without lag terms, model declarations or augmentation columns there is nothing that could be
  // idle, and a null result tells the filter so.
  if (context.decls.deplagIndex == nullptr || context.decls.modelDecls == nullptr ||
      context.model.augDim < 1)
    return nullptr;
  const SspLagShape shape = sspLagShapeOf(*context.decls.deplagIndex);
  // A negative count is raised to 0 before the conversion to an unsigned size. Entries start at 0,
  // and those beyond the model declarations keep that value.
  std::vector<int32_t> firstLagColumns(static_cast<size_t>(std::max(shape.n, 0)));
  for (int32_t r = 0; r < shape.n && r < context.decls.modelCount; ++r)
    firstLagColumns[r] = context.decls.modelDecls[r].firstAugColumn;
  // The flags come from the step's storage because the filter system keeps the pointer after this
  // function ends; the lag column list is needed only during the call and can be a local vector.
  char* flags = sspStepArray<char>(context, context.model.augDim);
  if (flags == nullptr) return nullptr;
  // The flags are handed on only if at least one column was marked, so null is the single form of
  // "no idle columns".
  return sspIdleSpareColumns(shape, firstLagColumns.data(), context.model.augDim, flags) > 0
             ? flags
             : nullptr;
}

}  // namespace

// Only sets pointers: the caller supplies at least 8 * p doubles and 2 * p integers and must keep
// them for as long as the state is used.
void sspPointModelState(FilterModelState& state, int32_t p, double* doubles, int32_t* ints) {
  state.elementCount = p;
  double** arrays[8] = {&state.collapsedGradient,
                        &state.diffuseGradient,
                        &state.gradientWork,
                        &state.diffuseLogDetTerms,
                        &state.collapsedLogDetTerms,
                        &state.diffuseQuadraticTerms,
                        &state.collapsedQuadraticTerms,
                        &state.s2Terms};
  // Array k starts at k * p: with p = 4 the third array begins at double 8. The order of the list
  // above therefore fixes the layout, and the wide multiplication keeps large counts from
  // overflowing.
  for (int32_t k = 0; k < 8; ++k) *arrays[k] = doubles + int64_t{k} * p;
  state.elementActive = ints;
  state.elementKinds = ints + p;
}

// Runs after the model's dimensions, parameter count and lag columns are settled, because they are
// copied into the records here and a later change in the context would not reach them.
int32_t sspAllocFilterRecords(SspContext& context) {
  auto* setup = sspStepArray<SspFilterSetup>(context, 1);
  context.model.filterData = setup;
  auto* system = sspStepArray<SspFilterSystemRecord>(context, 1);
  system->system.stateDimension = context.model.stateDim;
  system->system.diffuseCount = context.model.augDim;
  system->work = sspStepArray<FilterSystemStep>(context, 1);
  system->system.sparseObservationRows = context.options.sparseZ;
  system->system.idleColumns = idleColumns(context);
  context.model.filterSystem = system;
  context.model.filterWork = sspStepArray<FilterWorkspace>(context, 1);

  setup->filter.stateDimension = context.model.stateDim;
  setup->filter.diffuseCount = context.model.augDim;
  // One time pattern is shared by the setup, the observation record and the input record, so a
  // change made through one of them is seen by the others.
  setup->timePattern = sspStepArray<SspTimePattern>(context, 1);
  SspObservationRecord* observations = sspStepArray<SspObservationRecord>(context, 1);
  observations->timePattern = setup->timePattern;
  observations->stateDim = context.model.stateDim;
  observations->augDim = context.model.augDim;
  observations->parmCount = context.model.totalParmCount;
  setup->observations = observations;
  SspInputRecord* inputs = sspStepArray<SspInputRecord>(context, 1);
  inputs->timePattern = setup->timePattern;
  inputs->stateDim = context.model.stateDim;
  inputs->augDim = context.model.augDim;
  setup->inputs = inputs;

  // The parameter record exists only for a model with parameters. The filter system's modelState
  // points into that record, so the two must share a lifetime.
  if (context.model.totalParmCount > 0) {
    system->parms = makeParmRecord(context, context.model.totalParmCount);
    system->system.modelState = &system->parms->state;
  }
  return 0;
}

// Gives 0 for an index outside the blocks or when there are none, so callers may pass any
// parameter number. It is also handed out as a callback in sspFilterRecordsOf.
int32_t sspParmCompCoefCount(const SspContext& context, int32_t parm) {
  return context.model.parmBlocks != nullptr && parm >= 0 && parm < context.model.parmBlockCount
             ? context.model.parmBlocks[parm].compCoefCount
             : 0;
}

// Before the filter records are allocated the three record pointers keep their defaults, but the
// coefficient counter is set in either case.
SspFilterRecords sspFilterRecordsOf(const SspContext& context) {
  SspFilterRecords records;
  if (const auto* setup = static_cast<const SspFilterSetup*>(context.model.filterData)) {
    records.timePattern = setup->timePattern;
    records.observation = setup->observations;
    records.input = setup->inputs;
  }
  records.parmCompCoefCount = sspParmCompCoefCount;
  return records;
}

// Counts what the parameters enter and sets flags for the derivative work, first from the
// parameter blocks and then from the element parameters. Both passes add to the same flags, which
// are stored only at the end.
void sspClassifyParms(SspContext& context, const SspElementParmAccess& elements) {
  // Set before the early return, so a model without parameters ends with this mode while the
  // counts and flags stored below keep their earlier contents.
  context.model.derivMode = SspDerivMode::kNoParameters;
  if (context.model.totalParmCount <= 0) return;
  int32_t loading = 0, trans = 0, transElems = 0, cov = 0, covElems = 0, irreg = 0, irregElems = 0;
  bool initCov = false, fixedTrans = false, varyingTrans = false, fixedCov = false,
       varyingCov = false;

  for (int32_t p = 0; p < context.model.parmBlockCount && context.model.parmBlocks != nullptr;
       ++p) {
    SspBlock& block = context.model.parmBlocks[p];
    const bool entersTrans = block.transCount > 0;
    const bool entersCov = block.covCount > 0 || block.secondCovCount > 0;
    if (block.compCoefCount > 0) ++loading;
    if (entersTrans) ++trans;
    // A block is counted once however many covariance matrices it enters, but it can also be
    // counted under loading, transition and irregular, so the counts need not add up to the number
    // of blocks.
    if (entersCov || block.initCovCount > 0) ++cov;
    if (block.irregCount > 0) ++irreg;
    if (block.initCovCount > 0) initCov = true;
    if (entersTrans && block.transitionPerPoint == 0) fixedTrans = true;
    if (entersTrans && block.transitionPerPoint != 0) varyingTrans = true;
    if (entersCov && block.entersVaryingCovariance == 0) fixedCov = true;
    if (entersCov && block.entersVaryingCovariance != 0) varyingCov = true;
    // A loading parameter needs its derivative at each point if it also enters an irregular, if
    // some model has no used irregular (1 used for 2 models), or if a response has lag form.
    const bool loadingPerPoint =
        block.compCoefCount > 0 &&
        (block.irregCount > 0 || context.decls.irregUsedCount != context.decls.modelCount ||
         context.decls.lagFormResponseCount > 0);
    // Entering the transition is enough by itself; a block with only covariance entries gets 0.
    block.perPointDerivative = entersTrans || loadingPerPoint ? 1 : 0;
  }

  if (elements.facts != nullptr) {
    for (int32_t e = 0; e < context.model.elementParmCount; ++e) {
      const SspElementParmFacts f = elements.facts(context, e);
      if (f.affectsTransition != 0) {
        ++transElems;
        if (elements.markTransition != nullptr) elements.markTransition(context, e);
        if (f.varyingModelTransition == 0)
          fixedTrans = true;
        else
          varyingCov = true;  // a transition moved by a model whose covariances vary
      }
      // An element in both Q and P0 counts once. One that enters P0 alone is counted and sets
      // initCov, but leaves the fixed and varying flags for Q untouched.
      if (f.affectsDisturbanceCov != 0 || f.affectsInitialCov != 0) ++covElems;
      if (f.affectsIrregular != 0) ++irregElems;
      if (f.affectsInitialCov != 0) initCov = true;
      if (f.affectsDisturbanceCov != 0) {
        if (f.perPointUpdate == 0)
          fixedCov = true;
        else
          varyingCov = true;
      }
    }
  }

  context.model.loadingParmCount = loading;
  context.model.transParmCount = trans;
  context.model.transElemCount = transElems;
  context.model.covParmCount = cov;
  context.model.covElemCount = covElems;
  context.model.irregParmCount = irreg;
  context.model.irregElemCount = irregElems;
  context.model.initCovDeriv = initCov ? 1 : 0;
  context.model.fixedTransDeriv = fixedTrans ? 1 : 0;
  context.model.varyingTransDeriv = varyingTrans ? 1 : 0;
  context.model.fixedCovDeriv = fixedCov ? 1 : 0;
  context.model.varyingCovDeriv = varyingCov ? 1 : 0;
  // Since the case without parameters has already returned, a zero loading count here means that
  // the parameters enter elsewhere.
  context.model.derivMode =
      loading > 0 ? SspDerivMode::kLoadingParameters : SspDerivMode::kNoLoadingParameters;
  // Must follow the assignments above, because it overrides them: indexed lags force the varying
  // form for both transition and covariance derivatives, whatever the two passes found.
  if (context.decls.deplagIndexedCount > 0) {
    context.model.varyingTransDeriv = context.model.varyingCovDeriv = 1;
    context.model.fixedTransDeriv = context.model.fixedCovDeriv = 0;
  }
}

}  // namespace ssm
