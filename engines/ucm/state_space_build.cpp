// The build drivers: the order in which the design, the start values, the work-model set-up,
// the parameter layout, the system and the filter records are made, and the tolerances and
// options handed to the filter. The first nonzero status stops a build; the caller then
// resets the run's pool.
#include "engines/ucm/state_space_build.h"

#include <algorithm>
#include <cmath>

#include "engines/ucm/component_ops.h"
#include "engines/ucm/description_check.h"
#include "engines/ucm/init_values.h"
#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/pattern_columns.h"
#include "engines/ucm/state_arrays.h"
#include "engines/ucm/system_build.h"
#include "engines/ucm/system_ops.h"
#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "engines/ucm/work_model_setup.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/filter_workspace.h"

namespace {

// The filter's tolerance when the description gives none: the square root of 2^-53.
constexpr double kDefaultTolerance = kRtSqrtHalfEpsilonRounded;
constexpr int32_t kDefaultStepBuffers = 100;

// A missing tolerance is tested as missing first: an ordered comparison of the missing value
// would leave the invalid-operation flag raised, which sends every later guarded vector kernel
// of the thread down its slow path.
double toleranceOf(double given) {
  return !rtIsMissing(given) && given > 0.0 ? given : kDefaultTolerance;
}

// Whether the scale is profiled out of the estimation.
int32_t profileDecision(const uv_ucm& u, int32_t retry) {
  if (retry) return 0;
  int32_t profile = u.estimation.noProfile ? (u.PROFILE != 0 ? 1 : 0) : ucmCanProfileScale(u);
  if (u.deplagsPresent && u.Deplags.noest == 0 && u.estimation.secondStage == 0 &&
      u.estimation.depLagProfile == 0)
    profile = 0;
  return profile;
}

// Work-model set-up through the system and its loadings (steps shared by both builds).
int32_t setUpModel(uv_ucm& u, HostPool* pool, UcmStateSpace& s, int32_t profile,
                   int32_t loadingRows, int32_t observationLimit = -1) {
  WorkModel& m = s.model;
  ucmCountParameters(u, s.design, m);
  if (int32_t st = ucmSetupArmaIrregular(u, pool, m); st != 0) return st;
  if (int32_t st = ucmLoadComponents(u, s.design, loadingRows, pool, m, observationLimit); st != 0)
    return st;
  if (int32_t st = ucmSetupTransferBlocks(u, s.design, pool, m); st != 0) return st;
  if (int32_t st = ucmAllocParameterArrays(pool, m); st != 0) return st;
  if (int32_t st = ucmInstallComponentOps(u, profile, m); st != 0) return st;
  if (int32_t st = ucmAllocIrregularDerivatives(pool, m); st != 0) return st;
  m.depLagProfile = u.deplagsPresent && u.estimation.depLagProfile != 0 ? 1 : 0;
  ucmInstallSystemOps(m);
  ucmInitStateArrays(m, loadingRows);
  if (int32_t st = ucmBuildSystem(m); st != 0) return st;
  return ucmPrepareFastProducts(pool, m);
}

// In the dependent-lag form the dependent value starts diffuse, and its first observation
// identifies it exactly (a prediction error variance of zero, which the filter cannot take
// as information). When that observation is present the dependent value starts known at it
// instead and the observation is left to the initial state: the same likelihood, with the
// observation and the diffuse element both out of the count.
void startDependentValue(WorkModel& m, const double* y, int32_t length) {
  m.diffuseCount = m.layoutDiffuseCount;
  if (!m.depLags.present || length < 1) return;
  const int32_t d = m.obsStateIndex;
  std::copy(y, y + length, m.depLagSeries);
  const bool known = !rtIsMissing(y[0]);
  m.initialDiffuse[ivlPackedIndex(d, d)] = known ? 0.0 : 1.0;
  if (!known) return;
  m.initialState[d] = y[0];
  m.depLagSeries[0] = kRtMissing;
  m.diffuseCount -= 1;
}

// The diffuse columns, one per diffuse state in state order. The columns of collinear inputs
// (ucmScreenCollinearInputs) are idle: the model never loads their states.
void diffuseSelection(const UcmRegressionDesign& design, WorkModel& m) {
  const int32_t n = m.stateDim;
  const int32_t b = m.diffuseCount;
  std::fill(m.diffuseStart, m.diffuseStart + int64_t{n} * std::max(b, 1), 0.0);
  std::fill(m.idleDiffuse, m.idleDiffuse + std::max(b, 1), 0);
  const int32_t firstFixed = m.firstInputState + m.stateInputCount;
  int32_t column = 0;
  for (int32_t i = 0; i < n && column < b; ++i) {
    if (m.initialDiffuse[ivlPackedIndex(i, i)] != 1.0) continue;
    if (ucmInputUnidentified(design, i - firstFixed)) m.idleDiffuse[column] = 1;
    m.diffuseStart[int64_t{i} * b + column++] = 1.0;
  }
  m.filterSystem.idleColumns = design.collinearInputCount > 0 ? m.idleDiffuse : nullptr;
}

// The smoother-score gradient when the description asks for it (and the model allows it).
int32_t prepareGradientMethod(const uv_ucm& u, HostPool* pool, WorkModel& m) {
  m.smootherScoreMethod = 0;
  if (u.estimation.smootherScore == 0 || u.estimation.gradientMethod <= 1) return 0;
  return ucmPrepareSmootherScore(m, pool);
}

}  // namespace

int32_t ucmPrepareDesign(const UcmSpan& span, uv_ucm& u, HostPool* pool, UcmStateSpace& s,
                         int32_t extended) {
  s.span = &span;
  s.spanCopy = span;
  const int32_t data = extended ? span.extendedLength : span.n;
  const int32_t lead = extended ? span.lead : 0;
  const double* rows = extended ? span.extendedDesignRows : span.designRows;
  if (int32_t st = ucmBuildDesign(u, rows, data, lead, pool, s.design); st != 0) return st;
  s.design.fixedAfterInputs = u.deplagsPresent ? 0 : 1;
  if (int32_t st = ucmStateDimensions(u, data + lead, pool, s.design); st != 0) return st;
  return ucmScreenCollinearInputs(u, extended ? span.extendedY : span.y, data, pool, s.design);
}

void ucmSetupFilterRecords(UcmStateSpace& s, int32_t extended) {
  WorkModel& m = s.model;
  const UcmSpan& span = s.spanCopy;
  s.extended = extended;
  s.runLength = extended ? span.extendedLength : span.n;
  s.runLead = extended ? span.lead : 0;
  m.layout = FilterObsLayout{};
  m.layout.n = s.runLength;
  m.layout.h = s.runLead;
  m.layout.constantCount = 1;

  FilterObsData& obs = m.observations;
  obs = FilterObsData{};
  obs.y = extended ? span.extendedY : span.y;
  const bool noise = m.irregular.present && !m.irregular.carried;
  m.zeroNoise = 0.0;
  obs.noiseVariances = noise ? &m.irregular.variance : &m.zeroNoise;
  obs.rowsVary = m.depLags.present ? 0 : m.loadingVaries;
  obs.rows = m.obsLoading;

  std::fill(m.initialState, m.initialState + m.stateDim, 0.0);
  ucmKnownTransferStarts(m, m.initialState, nullptr);
  if (m.depLags.present) {
    startDependentValue(m, obs.y, s.runLength);
    obs.y = m.depLagSeries;
  }
  m.filterSystem.diffuseCount = m.diffuseCount;
  diffuseSelection(s.design, m);
  FilterData& data = m.filterData;
  data = FilterData{};
  data.stateDimension = m.stateDim;
  data.diffuseCount = m.diffuseCount;
  data.layout = &m.layout;
  data.observations = &obs;
  data.initialState = m.initialState;
  data.initialCovariance = m.initialCov;
  data.initialDiffuse = m.diffuseCount > 0 ? m.diffuseStart : nullptr;
}

int32_t ucmPrepareWorkspace(const uv_ucm& u, HostPool* pool, UcmStateSpace& s, int32_t forecast) {
  WorkModel& m = s.model;
  int32_t blocks = 1;
  if (forecast)
    blocks = u.forecast.stepBufferCount > 0 ? u.forecast.stepBufferCount : kDefaultStepBuffers;
  const int32_t mode = forecast && !s.filterOnly ? kWorkspaceStates : kWorkspaceLikelihood;
  const int32_t status =
      ssnAllocFilterWorkspace(pool, &m.layout, m.stateDim, m.diffuseCount, mode,
                              forecast && u.useUtil ? 1 : 0, blocks, &m.workspace);
  if (status != 0) return kUcmNoMemory;
  FilterRun& run = m.filterRun;
  run = FilterRun{};
  run.tolerance = s.tolerance;
  // With the scale profiled the filter's variances are ratios to it, numbers of order 1 in
  // every unit of the data; otherwise they are in the data's units.
  run.varianceUnit = m.scaleProfiled != 0 ? 1.0 : s.varianceUnit;
  // The errors keep the data's units all the same: v^2 / F is then in the units of the scale.
  run.errorUnit = m.scaleProfiled != 0 && s.seriesSize > 0.0 ? s.seriesSize : 1.0;
  run.collapseWhileFiltering = 1;
  run.workspace = m.workspace;
  return 0;
}

int32_t ucmBuildStateSpace(const UcmSpan& span, uv_ucm& u, HostPool* pool, UcmStateSpace& s,
                           int32_t retry) {
  if (int32_t st = ucmCheckDescription(u); st != 0) return st;
  if (int32_t st = ucmPrepareDesign(span, u, pool, s, 0); st != 0) return st;
  const UcmExactFitCheck exactFit =
      s.exactFitPassed != 0 ? UcmExactFitCheck::kPassed : UcmExactFitCheck::kMake;
  if (int32_t st = ucmInitValues(u, span, s.design, nullptr, pool, exactFit); st != 0) return st;
  s.exactFitPassed = 1;
  s.varianceUnit = ucmVarianceUnit(span.y, span.n);
  s.seriesSize = ucmSeriesSize(span);
  s.retry = retry;
  int32_t usable = -1;
  if (s.refuseUnresolvableDiffuse != 0) {
    usable = 0;
    for (int32_t t = 0; t < span.n; ++t)
      if (!rtIsMissing(span.y[t]) && !std::isnan(span.y[t])) ++usable;
  }
  if (int32_t st = setUpModel(u, pool, s, profileDecision(u, retry), span.n, usable); st != 0)
    return st;
  ucmSetupFilterRecords(s, 0);
  WorkModel& m = s.model;
  if (int32_t st = ucmInstallGradientHooks(m, pool, span.n); st != 0) return st;
  if (u.output.outputCount > 0) {
    if (int32_t st = ucmBuildOutputSelectors(pool, u, m); st != 0) return st;
  }
  s.tolerance = toleranceOf(u.estimation.dtolEstimate);
  m.filterSystem.minimumForCollapse = std::max(u.estimation.estimationSystemOption, 0);
  if (int32_t st = ucmPrepareWorkspace(u, pool, s, 0); st != 0) return st;
  return prepareGradientMethod(u, pool, m);
}

int32_t ucmBuildForParams(const UcmSpan& span, uv_ucm& u, HostPool* pool, HostPool* workspacePool,
                          void* optimizer, UcmStateSpace& s, int32_t mode) {
  s.optimizer = optimizer;
  if (workspacePool == nullptr) workspacePool = pool;
  WorkModel& m = s.model;
  if (mode >= kUcmBuildRespan) {
    if (m.stateDim < 1 && m.transition == nullptr) return kUcmBadDescription;
    s.spanCopy = span;
    if (!(s.varianceUnit > 0.0)) s.varianceUnit = ucmVarianceUnit(span.y, span.n);
    if (!(s.seriesSize > 0.0)) s.seriesSize = ucmSeriesSize(span);
    ucmInitStateArrays(m, span.extendedLength + span.lead);
    ucmSetupFilterRecords(s, 1);
    s.tolerance = toleranceOf(u.forecast.dtolForecast);
    m.filterSystem.minimumForCollapse = std::max(u.forecast.forecastSystemOption, 0);
    return ucmPrepareWorkspace(u, workspacePool, s, 1);
  }
  if (int32_t st = ucmCheckDescription(u); st != 0) return st;
  const int32_t extended = mode == kUcmBuildFitSpan ? 0 : 1;
  if (int32_t st = ucmPrepareDesign(span, u, pool, s, extended); st != 0) return st;
  s.varianceUnit = ucmVarianceUnit(span.y, span.n);
  s.seriesSize = ucmSeriesSize(span);
  if (mode == kUcmBuildFitSpan) {
    if (int32_t st = ucmInitValues(u, span, s.design, optimizer, pool); st != 0) return st;
  }
  const int32_t rows = extended ? span.extendedLength + span.lead : span.n;
  const int32_t profile = mode == kUcmBuildFitSpan ? profileDecision(u, 0) : 0;
  if (int32_t st = setUpModel(u, pool, s, profile, rows); st != 0) return st;
  ucmSetupFilterRecords(s, extended);
  if (mode == kUcmBuildFitSpan) {
    if (int32_t st = ucmInstallGradientHooks(m, pool, span.n); st != 0) return st;
  }
  s.tolerance =
      toleranceOf(mode == kUcmBuildFitSpan ? u.estimation.dtolEstimate : u.forecast.dtolForecast);
  m.filterSystem.minimumForCollapse =
      std::max(mode == kUcmBuildFitSpan ? u.estimation.estimationSystemOption
                                        : u.forecast.forecastSystemOption,
               0);
  if (int32_t st = ucmPrepareWorkspace(u, workspacePool, s, extended); st != 0) return st;
  return mode == kUcmBuildFitSpan ? prepareGradientMethod(u, workspacePool, m) : 0;
}
