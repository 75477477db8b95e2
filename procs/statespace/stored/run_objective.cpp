// sspObjectiveB and sspObjectiveGradB: one filter pass at the current parameters, with the
// derivative recursions of the marked parameters for the gradient, and a smoothing pass after
// it when some parameter's gradient comes from the summed r r' - N.
#include "procs/statespace/stored/run_objective.h"

#include <algorithm>

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/run_objective_parts.h"
#include "procs/statespace/stored/run_unnamed_deriv.h"
#include "procs/statespace/stored/run_values.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_pass_support.h"
#include "statespace/filter_workspace.h"
#include "statespace/gradient_filter.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

constexpr double kSingularityTolerance = kRtSqrtHalfEpsilonRounded;

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

int32_t likelihoodForm(const SspRunObjective& o) {
  return o.likelihoodFormFlag != 0 ? kDevianceSecondAug : kDevianceDiffuse;
}

// The run record of an estimation pass: the likelihood's second augmentation with form 2.
void resetRun(FilterRun& run, const SspRunObjective& o, int32_t mode, bool derivatives) {
  if (derivatives)
    sspInitFilterOptionsModeB(run, mode);
  else
    sspInitFilterOptionsB(run);
  run.secondAugmentation = o.likelihoodFormFlag != 0 ? 1 : 0;
}

// The STATE item that owns unnamed parameter i and the covariance form that parameter enters.
const SspElement* covarianceOwner(const SspModelPart& model, int32_t i, int32_t* form) {
  if (model.unnamedParmRecords == nullptr || i < 0 || i >= model.unnamedParmCount) return nullptr;
  const SspBuiltinParm& parm = model.unnamedParmRecords[i];
  if (parm.ownerKind != 0 || model.stateRecords == nullptr || parm.owner < 0 ||
      parm.owner >= model.stateCount)
    return nullptr;
  const SspElement& item = model.stateRecords[parm.owner];
  *form = item.cov.form;
  const SspMatrixSpec& slope = item.slopeCov;
  if (item.kind == kSspStateLocalLinear && slope.freeElements > 0 &&
      i >= slope.firstElementParameter && i < slope.firstElementParameter + slope.freeElements)
    *form = slope.form;
  return &item;
}

int32_t timePoints(const FilterData& data) {
  return data.layout != nullptr ? data.layout->n + data.layout->h : 0;
}

}  // namespace

SspRunEvalRecords sspRunEvalRecords(SspRunModel& run) {
  SspRunEvalRecords r;
  r.objective = run.objective;
  r.system = run.model.filterSystem;
  r.filterRun = run.model.filterRun;
  if (r.objective != nullptr)
    r.data = r.objective->fitData != nullptr ? r.objective->fitData : run.model.filterData;
  if (r.system != nullptr) r.state = r.system->modelState;
  r.ok = r.objective != nullptr && r.system != nullptr && r.data != nullptr &&
         r.filterRun != nullptr && r.filterRun->workspace != nullptr;
  return r;
}

int32_t sspRunPrepareEvaluation(SspRunModel& run, SspRunObjective& o, int32_t buildTime,
                                int32_t derivatives) {
  const SspModelPart& model = run.model;
  if (model.namedParmCount >= 1 && run.program != nullptr && model.parmValues != nullptr &&
      model.namedParmSymbols.entries != nullptr)
    sspStoreSymbolValues(model.parmValues, model.namedParmSymbols.entries, model.namedParmCount,
                         run.program);
  o.lastObjective = kRtMissing;
  const SspRunPassHooks& hooks = o.passes;
  if (hooks.evalAtTime != nullptr)
    if (const int32_t status = hooks.evalAtTime(hooks.user, run, 0); status != 0) return status;
  if (hooks.evalProgram != nullptr) hooks.evalProgram(hooks.user, run);
  if (hooks.buildSystem != nullptr)
    return hooks.buildSystem(hooks.user, run, buildTime, 0.0, 1, derivatives);
  return 0;
}

int32_t sspRunHalfDeviance(const FilterRun& filterRun, int32_t form, double* half) {
  int32_t code = 0;
  const double deviance = ssnProfileLogLikelihood(&filterRun.workspace->totals, form, 0, 0, &code);
  if (code == kLikelihoodNegativeResiduals) return code;
  *half = 0.5 * deviance;
  return 0;
}

// The variance unit is the BY group's, like the workspace: it stays.
void sspInitFilterOptionsB(FilterRun& run) {
  FilterWorkspace* workspace = run.workspace;
  const double unit = run.varianceUnit;
  run = FilterRun{};
  run.workspace = workspace;
  run.varianceUnit = unit;
  run.tolerance = kSingularityTolerance;
}

void sspInitFilterOptionsModeB(FilterRun& run, int32_t mode) {
  sspInitFilterOptionsB(run);
  run.gradientRun = 1;
  run.smootherGradientRun = mode != 0 ? 1 : 0;
}

SspRunModel* sspRunOfModelState(const FilterModelState* state) {
  if (state == nullptr || state->elementOps == nullptr) return nullptr;
  const auto* blocks = static_cast<const SspRunBlockOpsContext*>(state->elementOps->context);
  return blocks != nullptr && blocks->system != nullptr ? blocks->system->run : nullptr;
}

int32_t sspRunFilterPass(SspRunModel& /*run*/, const SspRunEvalRecords& r) {
  SspRunEngine* engine = r.objective->engine;
  if (engine != nullptr) {
    engine->system.status = 0;
    engine->system.currentTime = -1;
    engine->system.lastCovarianceInput = nullptr;
    engine->blocks.status = 0;
  }
  if (const int32_t status = ssnDiffuseFilter(r.system, r.data, r.filterRun); status != 0)
    return status;
  return sspRunEngineStatus(r);
}

int32_t sspRunEngineStatus(const SspRunEvalRecords& r) {
  const SspRunEngine* engine = r.objective->engine;
  if (engine == nullptr) return 0;
  return engine->system.status != 0 ? engine->system.status : engine->blocks.status;
}

int32_t sspRunParmDeriv(SspRunModel& run, int32_t parm, int32_t initial, double h, int32_t t) {
  SspRunObjective* o = run.objective;
  if (o == nullptr) return kSspRunObjectiveNoRecords;
  if (o->derivs.parmDeriv != nullptr)
    return o->derivs.parmDeriv(o->derivs.user, run, parm, initial, h, t);
  if (o->targets == nullptr && o->engine != nullptr) o->targets = o->engine->blocks.targets;
  if (o->targets == nullptr) return kSspRunObjectiveNoRecords;
  const int32_t n1 = run.model.namedParmCount;
  return parm < n1 ? sspNamedParmSystemDeriv(parm, run, *o->targets, initial, h, t)
                   : sspUnnamedParmSystemDeriv(parm - n1, run, *o->targets, initial, h, t);
}

int32_t sspObjectiveB(SspRunModel& run, double* value) {
  *value = kRtMissing;
  SspRunEvalRecords r = sspRunEvalRecords(run);
  if (!r.ok) return kSspRunObjectiveNoRecords;
  SspRunObjective& o = *r.objective;
  double half = kRtMissing;
  const int32_t status = sspRunGuardedEvaluation([&]() -> int32_t {
    if (const int32_t s = sspRunPrepareEvaluation(run, o, 0, 0); s != 0) return s;
    resetRun(*r.filterRun, o, 0, false);
    if (const int32_t s = sspRunFilterPass(run, r); s != 0) return s;
    return sspRunHalfDeviance(*r.filterRun, likelihoodForm(o), &half);
  });
  if (status != 0) {
    o.lastObjective = kRtMissing;
    return status;
  }
  *value = half;
  o.lastObjective = half;
  return 0;
}

int32_t sspObjectiveGradB(SspRunModel& run, double* value, double* gradient) {
  *value = kRtMissing;
  SspRunEvalRecords r = sspRunEvalRecords(run);
  const int32_t n = run.model.parmCount;
  if (n <= 0) return sspObjectiveB(run, value);
  if (!r.ok || r.state == nullptr || r.state->collapsedGradient == nullptr ||
      r.state->diffuseGradient == nullptr)
    return kSspRunObjectiveNoRecords;
  SspRunObjective& o = *r.objective;
  FilterModelState& state = *r.state;
  const int32_t m = r.system->stateDimension;
  const bool smootherMode = o.smootherParmCount >= 1;
  if (smootherMode && m > 0 && (o.disturbanceAdjoint == nullptr || o.stepWork == nullptr))
    return kSspRunObjectiveNoRecords;
  double half = kRtMissing;
  const int32_t status = sspRunGuardedEvaluation([&]() -> int32_t {
    if (const int32_t s = sspRunPrepareEvaluation(run, o, 0, 1); s != 0) return s;
    resetRun(*r.filterRun, o, smootherMode ? 1 : 0, true);
    if (o.smootherParmCount < n) {
      state.gradientStep = ssnGradientStep;
      state.elementTransition = ssnGradientTransition;
    }
    if (smootherMode) {
      if (m > 0) std::fill(o.disturbanceAdjoint, o.disturbanceAdjoint + packedSize(m), 0.0);
      state.smootherGradient = sspCbSmootherScoreB;
      state.smootherStart = sspCbSmootherStartB;
    }
    std::fill(gradient, gradient + n, 0.0);
    if (const int32_t s = sspRunFilterPass(run, r); s != 0) return s;
    if (const int32_t s = sspRunHalfDeviance(*r.filterRun, likelihoodForm(o), &half); s != 0)
      return s;
    if (smootherMode) {
      if (const int32_t s = ssnSmoother(r.system, r.data, r.filterRun); s != 0) return s;
      if (const int32_t s = sspRunEngineStatus(r); s != 0) return s;
    }
    std::copy(state.collapsedGradient, state.collapsedGradient + n, gradient);
    if (smootherMode) sspGradCovSmootherB(run, gradient);
    ssnVecAdd(gradient, gradient, state.diffuseGradient, n);
    ssnVecScale(gradient, gradient, n, 0.5);
    if (state.gradientWork != nullptr) ssnVecScale(state.gradientWork, state.gradientWork, n, -1.0);
    return 0;
  });
  if (status != 0) {
    o.lastObjective = kRtMissing;
    return status;
  }
  *value = half;
  o.lastObjective = half;
  return 0;
}

void sspGradCovSmootherB(SspRunModel& run, double* gradient) {
  SspRunObjective* o = run.objective;
  if (o == nullptr || o->smootherParms == nullptr || o->disturbanceAdjoint == nullptr ||
      gradient == nullptr)
    return;
  const int32_t n1 = run.model.namedParmCount;
  const int32_t m = run.model.filterSystem != nullptr ? run.model.filterSystem->stateDimension : 0;
  const double* derivative = o->targets != nullptr ? o->targets->covDeriv : nullptr;
  if (derivative == nullptr || m <= 0) return;
  for (int32_t s = 0; s < o->smootherParmCount; ++s) {
    const int32_t p = o->smootherParms[s];
    if (p < n1 || p >= run.model.parmCount) continue;
    int32_t form = kSspFormNone;
    const SspElement* item = covarianceOwner(run.model, p - n1, &form);
    if (item == nullptr || (form != kSspFormFull && form != kSspFormDiagonal)) continue;
    const int64_t first = item->firstStateIndex, order = item->width;
    if (first < 0 || order <= 0 || first + order > m) continue;
    if (sspRunParmDeriv(run, p, 0, 1.0, 0) != 0) continue;
    gradient[p] = -sspCovBlockTrace(o->disturbanceAdjoint, derivative, first, order,
                                    form == kSspFormDiagonal);
  }
}

void sspGradTrendTransformB(const SspModelPart& model, double* gradient) {
  if (gradient == nullptr || model.trendRecords == nullptr) return;
  // The stored path numbers the series' coefficients among all parameters, named ones first.
  double* base = gradient;
  for (int32_t i = 0; i < model.trendCount; ++i) {
    const SspTrend& trend = model.trendRecords[i];
    if (trend.kind != kSspTrendArma || trend.used == 0 || trend.series == nullptr) continue;
    // Series that share one set of coefficients are numbered once, from the first.
    const int32_t series = trend.seriesCount >= 1 ? trend.seriesCount : 1;
    const int32_t owners = trend.match != 0 ? 1 : series;
    for (int32_t j = 0; j < owners; ++j) sspArmaTermGradientChain(trend.series[j].term, base);
  }
}

void sspCbSmootherStartB(FilterModelState* state, void* /*run*/) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr) return;
  const SspRunEvalRecords r = sspRunEvalRecords(*run);
  if (r.data == nullptr) return;
  SspRunObjective& o = *run->objective;
  o.smootherTime = timePoints(*r.data) - 1;
  int64_t values = 0;
  for (int32_t t = 0; t <= o.smootherTime; ++t) values += ssnSeriesCount(r.data->layout, t);
  o.smootherOffset = values;
}

// At time t the smoother's cumulant belongs to the predicted state of t, whose disturbance
// entered with the transition from t - 1: time 0 (the initial state's) and the steps after the
// data carry no disturbance of Q.
void sspCbSmootherScoreB(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                         FilterSystemStep* /*step*/, const SmoothedStateRecord* smoothed,
                         double* /*work*/) {
  SspRunModel* run = sspRunOfModelState(state);
  if (run == nullptr || run->objective == nullptr || smoothed == nullptr) return;
  SspRunObjective& o = *run->objective;
  const int32_t t = o.smootherTime--;
  const SspRunEvalRecords r = sspRunEvalRecords(*run);
  if (t <= 0 || r.data == nullptr || r.data->layout == nullptr || t >= r.data->layout->n) return;
  const int32_t m = r.system->stateDimension;
  const double* score = sspSmoothedScoreStep(*smoothed, m, o.stepWork);
  if (score == nullptr || o.disturbanceAdjoint == nullptr) return;
  ssnVecAdd(o.disturbanceAdjoint, o.disturbanceAdjoint, score, static_cast<int32_t>(packedSize(m)));
}

}  // namespace ssm
