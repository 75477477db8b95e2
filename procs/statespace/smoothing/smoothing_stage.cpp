// sspSmoothingPass: the result arrays of the BY group, then filter pass 1 (collapsing as soon as
// the diffuse part is identified, so that predictions exist from the end of the diffuse phase
// on), filter pass 2 (no collapse while filtering, keeping every predicted state for the
// smoother: regression rows keep acting after a collapse, which the smoother cannot undo) and
// the smoother with the output callbacks.
#include "procs/statespace/smoothing/smoothing_stage.h"

#include <algorithm>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/smoothing/component_values.h"
#include "procs/statespace/smoothing/final_passes.h"
#include "procs/statespace/smoothing/result_arrays.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_pass_support.h"
#include "statespace/filter_workspace.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// Whether the model has an observation error outside the state (an IRREGULAR the MODELs use
// that is not carried as a state element): then the smoothed observation error is kept.
bool hasObservationError(const SspStatementDecls& decls) {
  for (int32_t i = 0; i < decls.irregDeclCount && decls.irregDecls != nullptr; ++i)
    if (decls.irregDecls[i].used != 0 && decls.irregDecls[i].carriedInState == 0) return true;
  return false;
}

// A STATE item's block as the break statistics see it: used, checked, held in the state vector.
bool stateChecked(const SspAssembledModel& model, const SspStateDecl& s) {
  return s.used != 0 && s.checkBreaks != 0 && s.noStateElements == 0 && s.width > 0 &&
         s.firstStateIndex >= 0 && s.firstStateIndex + s.width <= model.stateDim;
}

bool trendChecked(const SspAssembledModel& model, const SspTrendDecl& s) {
  return s.used != 0 && s.checkBreaks != 0 && s.width > 0 && s.firstStateIndex >= 0 &&
         s.firstStateIndex + s.width <= model.stateDim;
}

void allocateBreakArrays(SspContext& c, SspResultArrays& a, int64_t times) {
  for (int32_t i = 0; i < c.decls.stateDeclCount && c.decls.stateDecls != nullptr; ++i) {
    SspStateDecl& s = c.decls.stateDecls[i];
    s.breakOverallChiSq = s.breakElementZ = nullptr;
    if (!stateChecked(c.model, s)) continue;
    if (s.checkOverall != 0) s.breakOverallChiSq = a.values(times, false);
    if (s.checkElementwise != 0) s.breakElementZ = a.values(times * s.width, false);
  }
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i) {
    SspTrendDecl& s = c.decls.trendDecls[i];
    s.breakOverallChiSq = s.breakElementZ = nullptr;
    if (!trendChecked(c.model, s)) continue;
    if (s.checkOverall != 0)
      s.breakOverallChiSq = a.values(times * std::max(s.seriesCount, 1), false);
    if (s.checkElementwise != 0) s.breakElementZ = a.values(times * s.width, false);
  }
}

template <typename Decl>
void takeItemArrays(Decl& d, const SspItemResultArrays& arrays) {
  d.filtValue = arrays.filteredValue;
  d.filtVar = arrays.filteredVariance;
  d.smoothValue = arrays.smoothedValue;
  d.smoothVar = arrays.smoothedVariance;
}

// The filtered and smoothed values of the TREND, COMP and EVAL items (the filtered pair preset
// missing, so that the diffuse phase shows none) and the smoothed values of the irregulars
// held in the state.
void allocateComponentArrays(SspContext& c, SspResultArrays& a, int64_t values, int64_t times) {
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i) {
    SspTrendDecl& d = c.decls.trendDecls[i];
    takeItemArrays(d, d.used != 0 ? a.itemValues(values) : SspItemResultArrays{});
  }
  for (int32_t i = 0; i < c.decls.compDeclCount && c.decls.compDecls != nullptr; ++i) {
    SspCompDecl& d = c.decls.compDecls[i];
    takeItemArrays(d, sspCompHasValues(c, d) ? a.itemValues(values) : SspItemResultArrays{});
  }
  for (int32_t i = 0; i < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++i)
    takeItemArrays(c.decls.evalDecls[i], a.itemValues(values));
  for (int32_t i = 0; i < c.decls.irregDeclCount && c.decls.irregDecls != nullptr; ++i) {
    SspIrregDecl& d = c.decls.irregDecls[i];
    const bool kept = d.used != 0 && d.carriedInState != 0;
    d.smoothValue = kept ? a.values(times, false) : nullptr;
    d.smoothVar = kept ? a.values(times, false) : nullptr;
  }
  // A DISTRIBUTEd response's aggregate is the response's own state element; preset missing so
  // that a time point the smoother does not reach shows none.
  for (int32_t i = 0; i < c.decls.modelCount && c.decls.modelDecls != nullptr; ++i) {
    SspModelDecl& d = c.decls.modelDecls[i];
    const bool kept = c.decls.stateFormResponseCount > 0 && d.distribute != 0 &&
                      d.responseStateIndex >= 0 && d.responseStateIndex < c.model.stateDim;
    d.aggregateValue = kept ? a.values(times, true) : nullptr;
    d.aggregateVar = kept ? a.values(times, true) : nullptr;
  }
}

// Steps 2 to 8: the per-value and per-time arrays. false after message 82.
bool allocateResults(SspContext& c, const SspEngineBinding& b) {
  const int32_t times = b.layout.n;
  c.smoothing.valueOffsets = rtPoolArray<int64_t>(c.byPool, int64_t{times} + 1);
  if (c.smoothing.valueOffsets == nullptr) return false;
  int64_t values = 0;
  for (int32_t t = 0; t < times; ++t) {
    c.smoothing.valueOffsets[t] = values;
    values += ssnSeriesCount(&b.layout, t);
  }
  c.smoothing.valueOffsets[times] = values;
  c.smoothing.smoothValueCount = values;

  SspResultArrays a{c.byPool};
  c.smoothing.predicted = a.values(values, true);
  c.smoothing.predictedVar = a.values(values, true);
  c.smoothing.residual = a.values(values, true);
  // Preset missing: a value whose component values are not computed shows no estimate.
  c.smoothing.smoothedSignal = a.values(values, true);
  c.smoothing.smoothedSignalVar = a.values(values, true);
  // Preset missing as well: a value the smoother never reaches shows no outlier estimate.
  c.smoothing.aoEstimate = a.values(values, true);
  c.smoothing.aoVariance = a.values(values, true);
  c.smoothing.maxShockChiSq = c.decls.maxShockOut != 0 ? a.values(values, false) : nullptr;
  const bool observationError = hasObservationError(c.decls);
  c.smoothing.irregEstimate = observationError ? a.values(values, false) : nullptr;
  c.smoothing.irregVariance = observationError ? a.values(values, false) : nullptr;
  if (c.decls.checkBreakAny != 0) allocateBreakArrays(c, a, times);
  allocateComponentArrays(c, a, values, times);
  c.smoothing.smoothingWork = nullptr;
  c.smoothing.smoothingPivots = nullptr;
  if (c.decls.maxShockOut != 0 || c.decls.checkBreakAny != 0) {
    const int64_t n = std::max(c.model.stateDim, 1);
    c.smoothing.smoothingWork = a.values(3 * packedSize(n) + 2 * n, false);
    c.smoothing.smoothingPivots = a.array<char>(n + std::max(c.model.augDim, 0));
  }
  if (a.failed) return false;
  // The PRESS table reads the residuals as rows of one value per response, and the
  // observation-noise variance of each value beside them.
  const int32_t m = std::max(c.decls.modelCount, 1);
  c.smoothing.obsRowCount = static_cast<int32_t>(values / m);
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  c.smoothing.obsNoiseVariance =
      setup != nullptr && setup->observations != nullptr ? setup->observations->variances : nullptr;
  return true;
}

// The smoother reads the predicted state of every time point: a workspace made for the
// likelihood alone (when the set-up did not know the stage would run) is replaced by one that
// keeps them, from the same pool.
int32_t ensureStatesKept(SspContext& c, SspEngineBinding& b) {
  if (b.workspace->mode >= kWorkspaceStates) return 0;
  FilterWorkspace* kept = nullptr;
  const int32_t status = ssnAllocFilterWorkspace(
      c.byPool, &b.layout, c.model.stateDim, c.model.augDim, kWorkspaceStates,
      c.options.useUtilFile, sspWorkspaceBlockCount(b.layout.n), &kept);
  if (status != 0) return status;
  ssnCloseRunStore(b.workspace);
  b.workspace = kept;
  b.storageMode = kWorkspaceStates;
  b.run.workspace = kept;
  c.estimation.filterTotals = &kept->totals;
  return 0;
}

int32_t finish(SspContext& c, int32_t status) {
  c.status = status;
  return status;
}

// A fresh run record for one pass of the stage, with the procedure context as its user context.
FilterRun* freshPass(void* model) {
  SspContext& c = *static_cast<SspContext*>(model);
  sspResetFilterRun(c);
  SspEngineBinding* b = sspEngineOf(c);
  b->run.userContext = &c;
  return &b->run;
}

int32_t filterPass(void* model, FilterRun* run) {
  SspContext& c = *static_cast<SspContext*>(model);
  return sspFilterPass(c, sspFilterSystemOf(c), sspFilterDataOf(c), run);
}

// The end of the diffuse phase: the collapse of the prediction pass.
void collapsed(void* model) {
  SspContext& c = *static_cast<SspContext*>(model);
  c.smoothing.diffuseEndTime = sspEngineOf(c)->workspace->totals.collapseIndex;
}

// The smoother runs backwards from the last time point, over the system rebuilt with its
// transposed products.
int32_t smootherPass(void* model, FilterRun* run) {
  SspContext& c = *static_cast<SspContext*>(model);
  SspEngineBinding* b = sspEngineOf(c);
  b->smootherTime = b->layout.n - 1;
  const int32_t status = sspSystemAtTime(0, 0.0, 1, 1, c);
  return status != 0 ? status : ssnSmoother(sspFilterSystemOf(c), sspFilterDataOf(c), run);
}

}  // namespace

int32_t sspSmoothingPass(SspContext& context) {
  SspContext& c = context;
  SspEngineBinding* b = sspEngineOf(c);
  FilterSystem* system = sspFilterSystemOf(c);
  FilterData* data = sspFilterDataOf(c);
  if (b == nullptr || b->workspace == nullptr || system == nullptr || data == nullptr)
    return finish(c, kSspEngineNoRecords);
  b->run.userContext = &c;
  if (!allocateResults(c, *b)) {
    sspMessage(c.host, kProcError, kMsgNoMemory);
    return finish(c, kSspSmoothingNoMemory);
  }
  int32_t status = ensureStatesKept(c, *b);
  if (status != 0) return finish(c, status);

  c.status = 0;
  sspLoadParameterValues(c);
  status = sspRunProgramOnce(c);
  if (status == 0) status = sspSystemAtTime(0, 0.0, 1, 0, c);
  if (status == 0) status = sspPrepareLikelihood(c, 1);
  if (status != 0) return finish(c, status);

  SspFinalPasses passes;
  passes.model = &c;
  passes.fresh = freshPass;
  passes.filter = filterPass;
  passes.collapsed = collapsed;
  passes.smoother = smootherPass;
  passes.filteredValues = sspCbFilteredValues;
  passes.predictions = sspCbPredictions;
  passes.smoothedValues = sspCbSmoothedDisturbance;
  passes.disturbances = sspCbAuxResiduals;
  passes.shocks = c.smoothing.maxShockChiSq != nullptr ? sspCbStateShock : nullptr;
  passes.smoothedDisturbances = true;
  status = sspRunFinalPasses(passes, true);
  return finish(c, status);
}

}  // namespace ssm
