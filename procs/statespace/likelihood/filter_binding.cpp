// sspEngineSetup and the evaluation at fixed parameters: the BY group's model is bound to the
// diffuse filter (data side, callback tables, workspace, derivative records, active rows and
// hooks) once per BY group; every pass then only resets its run record.
#include "procs/statespace/likelihood/filter_binding.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/adjoint_rows.h"
#include "procs/statespace/likelihood/derivative_rows.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/derivative_records.h"
#include "procs/statespace/model/derivative_outputs.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/filter_observations.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/gradient_filter.h"

namespace ssm {
namespace {

// Connects a BY group's model to the diffuse filter and evaluates the likelihood over it.
// sspEngineSetup takes a binding from the BY pool, points the filter's data at the model's arrays,
// fills the callback tables, allocates the workspace and, when there are parameters, sets up the
// derivative side. Later calls reach that binding through the context, so set-up has to come
// before any pass. An evaluation loads the parameter values, prepares the likelihood, builds the
// first system, resets the run record and filters; a failure comes back as a nonzero status.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// A null array or a count of zero or less is skipped, so optional arrays can be passed without a
// test.
void zero(double* values, int64_t count) {
  if (values != nullptr && count > 0) std::fill(values, values + count, 0.0);
}

// Reports the shortage and gives the status to return, so a caller can leave in one statement.
int32_t outOfMemory(SspContext& c) {
  sspMessage(c.host, kProcError, kMsgGroupNoMemory);
  return kSspEngineNoWorkVectors;
}

// Null when the group has no filter set-up; callers then size their arrays from the number of
// responses.
const SspTimePattern* patternOf(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  return setup != nullptr ? setup->timePattern : nullptr;
}

// The largest number of observation values at one time point.
int32_t seriesCapacity(const SspContext& c) {
  // Never below 1, so the record and output buffers sized from it keep a positive series
  // dimension.
  const SspTimePattern* pattern = patternOf(c);
  return pattern != nullptr ? std::max(pattern->maxPerPoint, 1) : std::max(c.decls.modelCount, 1);
}

// Whether parameter row `row` moves an observation variance (and so needs a derivative vector
// over the observation values): a PARMS parameter an irregular's variance depends on, or an
// irregular's own variance parameter.
bool movesObservationVariance(const SspContext& c, int32_t row) {
  if (row < c.estimation.parmsParmCount)
    return c.model.parmBlocks != nullptr && row < c.model.parmBlockCount &&
           c.model.parmBlocks[row].irregCount > 0;
  // Component rows follow the PARMS rows, so the offset turns a row into an element index: with 3
  // PARMS parameters, row 4 is element 1.
  const int32_t e = row - c.estimation.parmsParmCount;
  if (c.model.elementParms == nullptr || e >= c.model.elementParmCount) return false;
  const SspElementParm& parm = c.model.elementParms[e];
  if (parm.ownerKind != kSspOwnerIrreg || parm.ownerIndex < 0 ||
      parm.ownerIndex >= c.decls.irregDeclCount)
    return false;
  // An irregular carried in the state adds no separate observation noise, so its variance
  // parameter needs no vector here.
  return c.decls.irregDecls[parm.ownerIndex].carriedInState == 0;
}

// The observation-variance derivative vectors of the rows that need one (context.rowWorkVectors,
// one pointer per row) and the moving copy the filter advances. false without memory.
bool makeRowWorkVectors(SspContext& c, SspEngineBinding& b, FilterModelState& state) {
  const int32_t p = c.estimation.parmCount;
  const SspTimePattern* pattern = patternOf(c);
  // One entry per observation value. The product is formed in 64 bits because 3,000,000
  // observations of 1,000 responses would already exceed a 32-bit count.
  const int64_t length = pattern != nullptr
                             ? pattern->totalValues
                             : int64_t{c.data.nObs} * std::max(c.decls.modelCount, 1);
  // The rows are counted first so that a single allocation can hold all their vectors.
  int32_t count = 0;
  for (int32_t j = 0; j < p; ++j) count += movesObservationVariance(c, j) ? 1 : 0;
  b.noiseDerivativeLength = length;
  c.estimation.rowWorkVectors = rtPoolArray<double*>(c.byPool, p);
  b.noiseDerivatives = rtPoolArray<const double*>(c.byPool, p);
  if (c.estimation.rowWorkVectors == nullptr || b.noiseDerivatives == nullptr) return false;
  // The state keeps the address of the pointer table, not of the vectors. sspCbResetElementFilters
  // rewrites the table's entries from rowWorkVectors before a pass, which undoes the filter's
  // advancing.
  state.noiseVarianceDerivatives = b.noiseDerivatives;
  if (count == 0 || length <= 0) return true;
  double* vectors = rtPoolArray<double>(c.byPool, count * length);
  if (vectors == nullptr) return false;
  // Cuts the block into consecutive vectors in row order: if rows 1 and 4 qualify and length is
  // 200, they start at offsets 0 and 200. Both loops must use the same test, or the block would be
  // overrun.
  for (int32_t j = 0, next = 0; j < p; ++j)
    if (movesObservationVariance(c, j))
      c.estimation.rowWorkVectors[j] = vectors + int64_t{next++} * length;
  return true;
}

// Steps 5 to 9 of the set-up: derivative records, rows, hooks and work vectors.
int32_t setUpDerivatives(SspContext& c, SspEngineBinding& b, FilterModelState& state) {
  const int32_t p = c.estimation.parmCount;
  const int32_t status =
      ssnAllocRunRecords(c.byPool, c.model.stateDim, c.model.augDim, seriesCapacity(c),
                         c.estimation.likelihoodVariant, 2 * p + 2, &b.records);
  if (status != 0) {
    b.records = nullptr;
    // Missing records end the set-up only for a technique above 4. Otherwise a warning is issued,
    // noAdjointStorage is set, and the set-up succeeds without any derivative hooks.
    if (c.options.technique > 4) return status;
    sspMessage(c.host, kProcWarning, kMsgNoDerivativeRecords);
    c.estimation.noAdjointStorage = 1;
    return 0;
  }
  state.elementCount = p;
  state.modelValues = c.estimation.parmValue;
  sspPairDerivativeRecords(state, b.records, c.estimation.likelihoodVariant != 0);
  // The state exposes the flags as read-only; set-up is the place that writes them, one for each
  // of the p parameters.
  auto* active = const_cast<int32_t*>(state.elementActive);
  SspDerivativeRowsRequest rows;
  rows.adjoint = c.estimation.useAdjoint != 0;
  // With full sensitivity the left-out list stays empty, so every parameter runs its recursions.
  // The adjoint branch of sspMarkDerivativeRows ignores this list.
  if (c.estimation.fullSensitivity == 0) {
    rows.leftOut = c.estimation.smoothGradParms;
    rows.leftOutCount = c.estimation.smoothGradCount;
  }
  rows.model = &c;
  // The predicate is a plain function pointer, which a capturing lambda cannot become, so the
  // context travels through rows.model.
  rows.keepsRecursions = [](const void* context, int32_t j) {
    return sspAdjointRowActive(*static_cast<const SspContext*>(context), j);
  };
  const int32_t marked = sspMarkDerivativeRows(state, active, rows);
  // Updated only for the adjoint gradient; 0 means the smoothing pass serves every parameter and
  // the filter pass runs no derivative recursions.
  if (rows.adjoint) c.estimation.anyActiveRow = marked > 0 ? 1 : 0;
  state.passStart = sspCbResetElementFilters;
  state.gradientStep = ssnGradientStep;
  state.elementTransition = ssnGradientTransition;
  if (!makeRowWorkVectors(c, b, state)) return outOfMemory(c);
  return 0;
}

}  // namespace

SspEngineBinding* sspEngineOf(const SspContext& context) {
  return static_cast<SspEngineBinding*>(context.estimation.engineBinding);
}

// Like the accessors around it, gives null when the record is absent, so callers can test the
// result instead of the context's fields.
FilterSystem* sspFilterSystemOf(const SspContext& context) {
  auto* record = static_cast<SspFilterSystemRecord*>(context.model.filterSystem);
  return record != nullptr ? &record->system : nullptr;
}

FilterData* sspFilterDataOf(const SspContext& context) {
  auto* setup = static_cast<SspFilterSetup*>(context.model.filterData);
  return setup != nullptr ? &setup->filter : nullptr;
}

// A system record without a parameter part also gives null, which sspEngineSetup takes to mean
// that no derivatives are wanted.
FilterModelState* sspModelStateOf(const SspContext& context) {
  auto* record = static_cast<SspFilterSystemRecord*>(context.model.filterSystem);
  return record != nullptr && record->parms != nullptr ? &record->parms->state : nullptr;
}

// Varying counts need both the flag and the array. If either is missing, constantCount applies at
// every time point and counts is not to be read.
FilterObsLayout sspFilterObsLayout(const SspTimePattern& pattern) {
  FilterObsLayout layout{};
  layout.n = pattern.timePoints;
  layout.varyingCounts = pattern.varyingCounts != 0 && pattern.pointCounts != nullptr ? 1 : 0;
  layout.counts = pattern.pointCounts;
  layout.constantCount = pattern.perPoint;
  return layout;
}

// Stores addresses of the binding's own layout, observations and system data in the filter data,
// so the binding must stay in place for as long as the filter uses it. State loadings are required
// only when the state has a dimension.
int32_t sspBindFilterData(SspContext& c, SspEngineBinding& b) {
  auto* setup = static_cast<SspFilterSetup*>(c.model.filterData);
  if (setup == nullptr || setup->timePattern == nullptr || setup->observations == nullptr)
    return kSspEngineNoRecords;
  const SspTimePattern& pattern = *setup->timePattern;
  SspObservationRecord& record = *setup->observations;
  if (record.responses == nullptr || record.variances == nullptr ||
      (c.model.stateDim > 0 && record.stateLoadings == nullptr))
    return kSspEngineNoRecords;

  b.layout = sspFilterObsLayout(pattern);

  FilterObsData& obs = b.observations;
  // Starts from an empty record so that the derivative fields stay unset when the block below does
  // not apply.
  obs = FilterObsData{};
  sspPointFilterObservations(
      {record.responses, record.variances, record.offsets,
       c.model.augDim > 0 ? record.regressionLoadings : nullptr, record.stateLoadings},
      obs);
  // Derivative rows are attached only when both pointer tables exist, because the filter data
  // receives one as the rows and the other as their working table.
  if (record.parmCount > 0 && record.derivLoadings != nullptr &&
      record.derivLoadingsSecond != nullptr) {
    const int64_t p = seriesCapacity(c), m = c.model.stateDim, d = c.model.augDim;
    b.derivativeOutputs = rtPoolArray<DerivativeItemOutputs>(c.byPool, record.parmCount);
    if (b.derivativeOutputs == nullptr) return outOfMemory(c);
    for (int32_t j = 0; j < record.parmCount; ++j) {
      // A parameter that moves no loading costs no output block.
      if (record.derivLoadings[j] == nullptr) continue;
      double* block = rtPoolArray<double>(c.byPool, sspDerivativeOutputDoubles(p, m, d));
      if (block == nullptr) return outOfMemory(c);
      b.derivativeOutputs[j] = sspDerivativeOutputsIn(block, p, m, d);
    }
    obs.derivativeItemCount = record.parmCount;
    obs.derivativeRows = record.derivLoadings;
    obs.derivativeRowsWork = const_cast<const double**>(record.derivLoadingsSecond);
    obs.derivativeOutputs = b.derivativeOutputs;
  }

  FilterData& data = setup->filter;
  data.stateDimension = c.model.stateDim;
  data.diffuseCount = c.model.augDim;
  // The filter gets no callbacks for its data here; it is given the layout, the observations and,
  // where present, the system data as tables.
  data.fillStepData = nullptr;
  data.advanceObservations = nullptr;
  data.fillSystemStep = nullptr;
  data.advanceSystemData = nullptr;
  data.layout = &b.layout;
  data.observations = &obs;
  data.system = nullptr;
  // Without diffuse regression columns W is withheld, even if the model holds a matrix for it.
  const double* stateRegression = c.model.augDim > 0 ? c.model.loadedAugMatrix : nullptr;
  if (c.model.stateInput != nullptr || stateRegression != nullptr) {
    // The state input and the state regression matrix W enter every transition; the system
    // routine rewrites both in place for the time point the transition moves to.
    b.systemData = FilterSystemData{};
    b.systemData.intercept = c.model.stateInput;
    b.systemData.regression = stateRegression;
    data.system = &b.systemData;
  }
  // These are the model's own arrays, so values rewritten there before a pass take effect without
  // binding again.
  data.initialState = c.model.initialState;
  data.initialCovariance = c.model.initialCov;
  data.initialDiffuse = c.model.diffuseLoading;
  return 0;
}

// The steps depend on each other: binding the data produces the layout that sizes the workspace,
// the storage mode must be known before allocation, and the run record and totals need the
// finished workspace. Everything allocated here comes from the BY pool and lasts as long as that
// pool.
int32_t sspEngineSetup(SspContext& context) {
  SspContext& c = context;
  FilterSystem* system = sspFilterSystemOf(c);
  if (system == nullptr || c.model.filterData == nullptr || c.byPool == nullptr)
    return kSspEngineNoRecords;
  // The previous group's estimates were in its pool.
  c.estimation.diffuseEstimates = nullptr;
  c.estimation.diffuseCovariance = nullptr;
  auto* b = rtPoolArray<SspEngineBinding>(c.byPool, 1);
  if (b == nullptr) return kSsnNoWorkspace;
  // Stored before the remaining steps, so after a failure sspEngineOf can return a binding that
  // has no finished workspace; sspEvalAtFixedParms therefore tests both.
  c.estimation.engineBinding = b;
  b->itemScratch.pool = c.byPool;
  int32_t status = sspBindFilterData(c, *b);
  if (status != 0) return status;

  SspWorkspaceNeeds needs;
  needs.smoothing = c.estimation.needSmoothing != 0;
  needs.perValueResults = c.estimation.smoothGradCount > 0;
  // The adjoint gradient's smoothing pass reads the stored observation quantities, and the
  // smoothed states when it forms loading scores.
  needs.adjoint = c.estimation.parmCount > 0 && c.estimation.useAdjoint != 0;
  if (needs.adjoint) {
    // One loading row is enough to require the smoothed states, so the search stops as soon as the
    // level reaches kWorkspaceStates. The raised level is kept in the context, not just for this
    // call.
    for (int32_t j = 0;
         j < c.estimation.parmsParmCount && c.estimation.adjointStorageLevel < kWorkspaceStates;
         ++j)
      if (sspAdjointLoadingRow(c, j)) c.estimation.adjointStorageLevel = kWorkspaceStates;
    needs.adjointMode =
        std::max(c.estimation.adjointStorageLevel, static_cast<int32_t>(kWorkspaceObservations));
  }
  const int32_t mode = sspWorkspaceMode(needs);

  sspFillEngineTables(c, *b);
  system->stateDimension = c.model.stateDim;
  system->diffuseCount = c.model.augDim;
  // The tables live in the binding, and the system and model state only point to them.
  system->ops = &b->systemOps;
  FilterModelState* state = sspModelStateOf(c);
  // sspCbResetElementFilters finds its context through elementOps and does nothing when it is
  // null.
  if (state != nullptr) state->elementOps = &b->blockOps;

  status = ssnAllocFilterWorkspace(c.byPool, &b->layout, c.model.stateDim, c.model.augDim, mode,
                                   c.options.useUtilFile, sspWorkspaceBlockCount(b->layout.n),
                                   &b->workspace);
  if (status != 0) return status;
  b->storageMode = mode;
  b->run.workspace = b->workspace;
  // The filter's tolerances in the units of the group's responses (those the optimizer's
  // search is scaled by): every pass over the group keeps them.
  b->responseVariance = sspGroupResponseVariance(c);
  b->run.varianceUnit = sspGroupEstimationScale(c);
  // Needs the variance unit set just above, and changes the initial covariance and diffuse loading
  // that the filter data already points to.
  sspRescaleDiffuseStarts(c.model.initialCov, c.model.diffuseLoading, c.model.stateDim,
                          c.model.augDim, b->run.varianceUnit, &c.estimation.diffuseStartUnit);
  // A pointer into the workspace, so the totals seen through the context are those of the latest
  // pass.
  c.estimation.filterTotals = &b->workspace->totals;
  // Symmetric matrices are stored packed: a state of dimension 3 takes 6 values, so smoothWork
  // holds 12 doubles and the accumulator 6.
  if (c.estimation.smoothGradCount > 0) {
    b->smoothWork = rtPoolArray<double>(c.byPool, 2 * packedSize(c.model.stateDim));
    c.estimation.smoothGradAccum = rtPoolArray<double>(c.byPool, packedSize(c.model.stateDim));
    if (b->smoothWork == nullptr || c.estimation.smoothGradAccum == nullptr) return outOfMemory(c);
  }

  if (c.estimation.parmCount == 0 || state == nullptr) return 0;
  // Without derivative storage the set-up still succeeds and the likelihood can be evaluated;
  // noAdjointStorage records that no derivative hooks were installed.
  if (c.estimation.adjointStorage == 0) {
    c.estimation.noAdjointStorage = 1;
    return 0;
  }
  return setUpDerivatives(c, *b, *state);
}

// Taking the maximum relies on the mode constants growing with what is stored. Per-value results
// combined with an adjoint mode of kWorkspaceStates give kWorkspaceStates, which covers both.
int32_t sspWorkspaceMode(const SspWorkspaceNeeds& needs) {
  const int32_t mode = needs.smoothing         ? kWorkspaceStates
                       : needs.perValueResults ? kWorkspaceObservations
                                               : kWorkspaceLikelihood;
  return needs.adjoint ? std::max(mode, needs.adjointMode) : mode;
}

// The step is at 1000: 1000 time points give 10 blocks and 1001 give 100.
int32_t sspWorkspaceBlockCount(int32_t timePoints) { return timePoints > 1000 ? 100 : 10; }

void sspLoadParameterValues(SspContext& context) {
  SspContext& c = context;
  if (c.estimation.parmValue == nullptr) return;
  // A system built from the old parameter values must not be reused.
  c.model.builtSystemValid = 0;
  if (c.estimation.parmsParmCount > 0)
    sspScatterItemValues(c.estimation.parmValue, c.decls.parmSymbols.items,
                         c.estimation.parmsParmCount);
  // parmValue holds the PARMS values first and the component values after them.
  const double* component = c.estimation.parmValue + c.estimation.parmsParmCount;
  // elementValues may be this very tail of parmValue, in which case the values are already in
  // place and copying a range onto itself is avoided.
  if (c.estimation.componentParmCount > 0 && c.model.elementValues != nullptr &&
      c.model.elementValues != component)
    std::copy(component, component + c.estimation.componentParmCount, c.model.elementValues);
}

void sspResetFilterRun(SspContext& context) {
  SspEngineBinding* b = sspEngineOf(context);
  if (b == nullptr) return;
  b->run.workspace = b->workspace;
  sspClearFilterRun(b->run);
  // Set after the clear, so the value chosen for this pass is the one that stands.
  b->run.secondAugmentation = context.estimation.likelihoodVariant != 0 ? 1 : 0;
}

int32_t sspFilterPass(SspContext& context, FilterSystem* system, FilterData* data, FilterRun* run) {
  // Cleared first so that a failure from an earlier pass is not reported again. The filter's own
  // status wins; if it returns 0 while timeStepStatus has become nonzero, that value is returned.
  context.estimation.timeStepStatus = 0;
  ++context.estimation.filterPasses;
  // Every filter pass builds its first time point's system afresh.
  context.model.builtSystemValid = 0;
  const int32_t status = ssnDiffuseFilter(system, data, run);
  return status != 0 ? status : context.estimation.timeStepStatus;
}

// Restores the derivative side to its state before the first time point. The records are cleared
// first and dP is filled afterwards; the other order would wipe the initial covariance
// derivatives.
void sspCbResetElementFilters(FilterModelState* state) {
  if (state == nullptr || state->elementOps == nullptr) return;
  SspContext& c = *static_cast<SspContext*>(state->elementOps->context);
  const int32_t p = state->elementCount;
  const int64_t n = c.model.stateDim;
  sspClearDerivativeRecords(*state, {n, c.model.augDim, seriesCapacity(c)});
  if (SspEngineBinding* b = sspEngineOf(c); b != nullptr && b->noiseDerivatives != nullptr) {
    // The filter moves these pointers along the observation values, so each has to return to the
    // start of its vector, or to null for a row without one.
    for (int32_t j = 0; j < p; ++j)
      b->noiseDerivatives[j] =
          c.estimation.rowWorkVectors != nullptr ? c.estimation.rowWorkVectors[j] : nullptr;
  }
  const int64_t packed = packedSize(n);
  // Runs over all parameters whatever their active flags, and is skipped entirely when there are
  // no current records.
  for (int32_t j = 0; j < p && state->currentRecords != nullptr; ++j) {
    // A routine that cannot give the derivative leaves it zero.
    zero(c.model.elementDerivCov2, packed);
    if (j < c.estimation.parmsParmCount)
      sspParmDerivative(j, c, 1, 0.0, 0);
    else
      sspComponentParmDerivative(c, j - c.estimation.parmsParmCount, 1, 0.0, 0);
    // elementDerivCov2 is one buffer shared by all parameters, so each result is copied out before
    // the next parameter overwrites it.
    if (c.model.elementDerivCov2 != nullptr && state->currentRecords[j].dP != nullptr)
      std::copy(c.model.elementDerivCov2, c.model.elementDerivCov2 + packed,
                state->currentRecords[j].dP);
  }
  if (auto* record = static_cast<SspFilterSystemRecord*>(c.model.filterSystem);
      record != nullptr && record->parms != nullptr)
    zero(record->parms->parmWork[0], p);
}

// The result is missing on every failure path because it is set before the first check. A return
// of 0 can still come with a missing value, when the likelihood raises a warning.
int32_t sspEvalAtFixedParms(SspContext& context, double* out) {
  SspContext& c = context;
  *out = kRtMissing;
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  // Estimates of an earlier evaluation do not outlive a pass that fails.
  c.estimation.diffuseEstimates = nullptr;
  c.estimation.diffuseCovariance = nullptr;
  // The values go in before anything is computed from them: the likelihood preparation, the
  // program run and the system all follow.
  sspLoadParameterValues(c);
  int32_t status = sspPrepareLikelihood(c, 0);
  if (status != 0) return status;
  sspRunProgramOnce(c);
  // Building the system at time 0 here returns a failure before the filter starts, although
  // sspFilterPass marks the system invalid again.
  status = sspSystemAtTime(0, 0.0, 1, 0, c);
  if (status != 0) return status;
  sspResetFilterRun(c);
  status = sspFilterPass(c, sspFilterSystemOf(c), sspFilterDataOf(c), &b->run);
  if (status != 0) return status;
  // Runs only after a successful pass, so the estimates cleared above stay null when filtering
  // fails.
  status = sspKeepDiffuseEstimates(c);
  if (status != 0) return status;
  *out = sspFixedParmsDeviance(b->workspace->totals, c.estimation.likelihoodVariant != 0);
  return 0;
}

// Any warning from the likelihood turns the value into missing, so a doubtful number is not passed
// on. The second augmentation selects variant 2, otherwise 0.
double sspFixedParmsDeviance(const FilterTotals& totals, bool secondAugmentation) {
  int32_t warning = 0;
  const double value =
      ssnProfileLogLikelihood(&totals, kDevianceDiffuse, secondAugmentation ? 2 : 0, 0, &warning);
  return warning == 0 ? value : kRtMissing;
}

}  // namespace ssm
