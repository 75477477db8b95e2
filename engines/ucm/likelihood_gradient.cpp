// One evaluation: refresh the system, fill the derivatives of T, Q and (at the pass start) P*,
// run the diffuse filter with the gradient filter's hooks, then combine its accumulated
// derivative terms into the derivative of the deviance the objective is half of, and carry it
// to the free values.
#include "engines/ucm/likelihood_gradient.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/system_derivatives.h"
#include "engines/ucm/system_ops.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/gradient_filter.h"
#include "statespace/pool_slices.h"
#include "statespace/smoother.h"

using ssn_detail::allocateZeroed;

namespace {

int64_t packed(int64_t n) { return n * (n + 1) / 2; }

WorkModel& modelOf(FilterModelState* state) { return *static_cast<WorkModel*>(state->modelValues); }

void zero(double* values, int64_t count) {
  if (values != nullptr && count > 0) std::fill(values, values + count, 0.0);
}

// The pass-start hook: clears the derivative records and accumulators, restarts the
// irregular's variance series and writes the derivatives of the stationary start.
void resetDerivatives(FilterModelState* state) {
  WorkModel& m = modelOf(state);
  const int32_t n = m.stateDim;
  const int32_t b = m.diffuseCount;
  const int32_t k = state->elementCount;
  for (ElementFilterRecord* array : {state->currentRecords, state->previousRecords}) {
    for (int32_t j = 0; j < k; ++j) {
      ElementFilterRecord& e = array[j];
      zero(e.dx, n);
      zero(e.dP, packed(n));
      if (b > 0) {
        zero(e.dA, int64_t{n} * b);
        zero(e.dS, packed(b));
        zero(e.ds, b);
      }
    }
  }
  zero(m.gradientTerms, 6 * int64_t{k});
  if (m.noiseDerivativeIndex >= 0) m.noiseDerivatives[m.noiseDerivativeIndex] = m.noiseDerivative;
  ucmInitialCovDerivatives(m, state->currentRecords);
}

// The system's outcome of the last pass as one of the objective's deviances.
double deviance(const WorkModel& m, int32_t withConstant) {
  int32_t code = 0;
  const FilterTotals& totals = m.workspace->totals;
  const int32_t type = m.scaleProfiled
                           ? kDevianceProfileScale
                           : (m.depLagProfile ? kDevianceDiffuse : kDevianceAfterCollapse);
  return ssnProfileLogLikelihood(&totals, type, withConstant, kUcmDropDeficientColumns, &code);
}

int32_t runFilter(WorkModel& m, int32_t gradient, double* objective) {
  *objective = kRtMissing;
  FilterRun& run = m.filterRun;
  run.gradientRun = gradient;
  m.filterSystem.modelState = gradient || run.smootherGradientRun != 0 ? &m.gradientState : nullptr;
  m.diffuseUnresolved = 0;
  const int32_t status = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  if (status != 0) return status;
  m.diffuseUnresolved = run.workspace->stillDiffuse != 0 ? 1 : 0;
  if (m.scaleProfiled) {
    int32_t code = 0;
    const double c = ssnScaleEstimate(&m.workspace->totals, 1, kUcmDropDeficientColumns, &code);
    m.scaleValue = c;
    if (m.profiledScale != nullptr) *m.profiledScale = c;
    if (!(c > 0.0)) return kUcmScaleNotPositive;
  }
  *objective = 0.5 * deviance(m, 0);
  return 0;
}

// G (the derivative of the deviance with respect to the model values) of the last pass.
void devianceGradient(const WorkModel& m, double* G) {
  const int32_t k = m.paramCount;
  const double* collapsed = m.gradientState.collapsedGradient;
  const double* diffuse = m.gradientState.diffuseGradient;
  if (m.scaleProfiled) {
    // e + df log d: d e + (df / d) d d, with d / df the scale estimate.
    const double* logDetDiffuse = m.gradientState.diffuseLogDetTerms;
    const double* logDetCollapsed = m.gradientState.collapsedLogDetTerms;
    const double* quadDiffuse = m.gradientState.diffuseQuadraticTerms;
    const double* quadCollapsed = m.gradientState.collapsedQuadraticTerms;
    for (int32_t j = 0; j < k; ++j)
      G[j] = logDetDiffuse[j] + logDetCollapsed[j] +
             (quadDiffuse[j] + quadCollapsed[j]) / m.scaleValue;
    return;
  }
  for (int32_t j = 0; j < k; ++j) G[j] = collapsed[j] + (m.depLagProfile ? diffuse[j] : 0.0);
}

// The smoother-score method. At the smoother's step t, r* and N* belong to the predicted state
// of time t, whose disturbance entered with the transition from t - 1 (with the start's
// covariance at t = 0): the derivative of minus twice the log likelihood with respect to a
// value that moves Q (or P*) by dM is -tr((r* r*' - N*) dM), and one that moves the noise
// variance by 1 adds -(u^2 - D). With the scale profiled out the filter ran on variance ratios,
// so r* and u carry the scale c: r*^2 / c and u^2 / c.
double scoreTrace(const double* r, const double* N, const double* dM, int32_t a, double c) {
  double sum = 0.0;
  int64_t k = 0;
  for (int32_t i = 0; i < a; ++i) {
    for (int32_t j = 0; j < i; ++j, ++k) {
      if (dM[k] != 0.0) sum += 2.0 * dM[k] * (r[i] * r[j] / c - N[k]);
    }
    if (dM[k] != 0.0) sum += dM[k] * (r[i] * r[i] / c - N[k]);
    ++k;
  }
  return sum;
}

void startSmootherScore(FilterModelState* state, void* /*run*/) {
  WorkModel& m = modelOf(state);
  m.smootherTime = m.layout.n + m.layout.h - 1;
}

void smootherScoreStep(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                       FilterSystemStep* /*step*/, const SmoothedStateRecord* smoothed,
                       double* /*work*/) {
  WorkModel& m = modelOf(state);
  const int32_t t = m.smootherTime--;
  const double c = m.scaleProfiled && m.scaleValue > 0.0 ? m.scaleValue : 1.0;
  double* score = state->collapsedGradient;
  if (smoothed->scoreCumulant != nullptr && t < m.layout.n) {
    for (int32_t j = 0; j < state->elementCount; ++j) {
      const double* dM =
          t > 0 ? m.derivatives.disturbanceCov[j] : state->currentRecords[j].dP;  // dP*: start
      if (dM == nullptr) continue;
      score[j] -=
          scoreTrace(smoothed->scoreCumulant, smoothed->scoreCumulantVariance, dM, m.stateDim, c);
    }
  }
  const ObservationDisturbances* o = smoothed->observationDisturbances;
  if (m.noiseDerivativeIndex >= 0 && o != nullptr) {
    for (int32_t i = 0; i < o->seriesCount; ++i)
      score[m.noiseDerivativeIndex] -= o->u[i] * o->u[i] / c - o->D[i];
  }
}

// One plain filter pass on the workspace that keeps the observations, then the smoother with
// the score hooks: the objective as runFilter gives it and G in the collapsed accumulators.
int32_t runSmootherScore(WorkModel& m, double* objective) {
  FilterRun& run = m.filterRun;
  FilterWorkspace* likelihoodWorkspace = m.workspace;
  FilterModelState& state = m.gradientState;
  m.workspace = m.scoreWorkspace;
  run.workspace = m.scoreWorkspace;
  run.smootherGradientRun = 1;
  state.smootherStart = startSmootherScore;
  state.smootherGradient = smootherScoreStep;
  int32_t status = runFilter(m, 0, objective);
  if (status == 0) {
    m.filterSystem.modelState = &state;
    status = ssnSmoother(&m.filterSystem, &m.filterData, &run);
    if (status != 0) *objective = kRtMissing;
  }
  run.smootherGradientRun = 0;
  run.workspace = likelihoodWorkspace;
  m.workspace = likelihoodWorkspace;
  m.filterSystem.modelState = nullptr;
  return status;
}

// Replaces G over a partial-autocorrelation group by its product with the group's Jacobian.
void pacfChain(double* G, int32_t first, int32_t count, double* const* jacobian, double* work) {
  for (int32_t i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < count; ++j) sum += G[first + j] * jacobian[i][j];
    work[i] = sum;
  }
  std::memcpy(G + first, work, sizeof(double) * count);
}

}  // namespace

int32_t ucmInstallGradientHooks(WorkModel& m, HostPool* pool, int32_t timePoints) {
  const int32_t k = m.paramCount;
  if (k <= 0) return 0;
  if (ssnAllocRunRecords(pool, m.stateDim, m.diffuseCount, 1, 0, 2 * k, &m.elementRecords) != 0)
    return kUcmNoMemory;
  m.gradientTerms = allocateZeroed<double>(pool, 6 * int64_t{k});
  m.elementActive = allocateZeroed<int32_t>(pool, 2 * int64_t{k});
  m.noiseDerivatives = allocateZeroed<const double*>(pool, k);
  m.gradientWork = allocateZeroed<double>(pool, 2 * int64_t{k});
  if (m.gradientTerms == nullptr || m.elementActive == nullptr || m.noiseDerivatives == nullptr ||
      m.gradientWork == nullptr)
    return kUcmNoMemory;
  m.elementKinds = m.elementActive + k;
  for (int32_t j = 0; j < k; ++j) {
    m.elementActive[j] = 1;
    m.elementKinds[j] = m.paramInfo[j].role;
    // The S derivatives are shared by a parameter's current and previous records.
    m.elementRecords[k + j].dS = m.elementRecords[j].dS;
    m.elementRecords[k + j].ds = m.elementRecords[j].ds;
  }
  if (ucmAllocDerivativePairs(m, pool) != 0) return kUcmNoMemory;
  // The irregular as observation noise: its variance's derivative of H is 1 at every time.
  m.noiseDerivativeIndex = -1;
  const UcmIrregular& irregular = m.irregular;
  if (irregular.present && !irregular.carried && irregular.varianceFree &&
      irregular.varianceIndex < k) {
    m.noiseDerivative = allocateZeroed<double>(pool, std::max(timePoints, 1));
    if (m.noiseDerivative == nullptr) return kUcmNoMemory;
    std::fill(m.noiseDerivative, m.noiseDerivative + std::max(timePoints, 1), 1.0);
    m.noiseDerivativeIndex = irregular.varianceIndex;
  }
  FilterModelState& s = m.gradientState;
  s.elementCount = k;
  s.modelValues = &m;
  s.elementActive = m.elementActive;
  s.elementKinds = m.elementKinds;
  s.collapsedGradient = m.gradientTerms;
  s.diffuseGradient = m.gradientTerms + k;
  s.diffuseLogDetTerms = m.gradientTerms + 2 * k;
  s.collapsedLogDetTerms = m.gradientTerms + 3 * k;
  s.diffuseQuadraticTerms = m.gradientTerms + 4 * k;
  s.collapsedQuadraticTerms = m.gradientTerms + 5 * k;
  s.noiseVarianceDerivatives = m.noiseDerivatives;
  s.elementOps = &m.blockOps;
  s.currentRecords = m.elementRecords;
  s.previousRecords = m.elementRecords + k;
  s.gradientStep = ssnGradientStep;
  s.elementTransition = ssnGradientTransition;
  s.elementSwap = ssnElementSwap;
  s.passStart = resetDerivatives;
  return 0;
}

bool ucmSmootherScoreEligible(const WorkModel& m) {
  if (!m.scaleProfiled || m.depLags.present || m.irregular.carried || m.blockSeasonCount > 0 ||
      m.paramCount <= 0 || m.derivatives.disturbanceCov == nullptr)
    return false;
  for (int32_t j = 0; j < m.paramCount; ++j) {
    switch (m.paramInfo[j].kind) {
      case kParamIrregularVariance:
      case kParamLevelVariance:
      case kParamSlopeVariance:
      case kParamSeasonVariance:
      case kParamHarmonicSeasonVariance:
      case kParamRandomInputVariance:
      case kParamRandomSplineVariance:
      case kParamRandomSeasonSplineVariance:
        break;
      default:
        return false;
    }
  }
  return true;
}

int32_t ucmPrepareSmootherScore(WorkModel& m, HostPool* pool) {
  m.smootherScoreMethod = 0;
  if (!ucmSmootherScoreEligible(m) || m.elementRecords == nullptr) return 0;
  if (ssnAllocFilterWorkspace(pool, &m.layout, m.stateDim, m.diffuseCount, kWorkspaceObservations,
                              0, 1, &m.scoreWorkspace) != 0)
    return kUcmNoMemory;
  m.smootherScoreMethod = 1;
  return 0;
}

int32_t ucmLikelihood(WorkModel& m, double* objective) {
  *objective = kRtMissing;
  const int32_t status = ucmRefreshSystem(m);
  if (status != 0) return status;
  return runFilter(m, 0, objective);
}

int32_t ucmLikelihoodGradient(WorkModel& m, double* objective, double* gradient) {
  *objective = kRtMissing;
  const int32_t k = m.paramCount;
  int32_t status = ucmRefreshSystem(m);
  if (status == 0 && k > 0) status = ucmSystemDerivatives(m, ucmSignalLoadingAt(m, 1));
  if (status != 0) return status;
  if (k == 0) return runFilter(m, 0, objective);
  double* G = gradient;
  if (m.smootherScoreMethod) {
    status = runSmootherScore(m, objective);
    if (status != 0) return status;
    std::copy(m.gradientState.collapsedGradient, m.gradientState.collapsedGradient + k, G);
  } else {
    ucmListDerivativePairs(m);
    status = runFilter(m, 1, objective);
    ucmEndDerivativePairs(m);
    if (status != 0) return status;
    devianceGradient(m, G);
  }
  // Coefficient groups carried as partial autocorrelations: through their Jacobians.
  const UcmIrregular& irregular = m.irregular;
  const ArmaDerivativeStore& store = irregular.derivatives;
  auto group = [&](uint8_t free, const FactorPolynomial& factor, int32_t first,
                   double* const* jacobian) {
    if (!free || jacobian == nullptr) return;
    pacfChain(G, first, factor.termCount, jacobian, m.gradientWork);
  };
  if (irregular.present && irregular.armaDimension > 0) {
    group(irregular.arFree, irregular.arFactors[0], irregular.arIndex, store.arCoefDerivs);
    group(irregular.seasonalArFree, irregular.lastArFactor(), irregular.seasonalArIndex,
          store.seasonalArCoefDerivs);
    group(irregular.maFree, irregular.maFactors[0], irregular.maIndex, store.maCoefDerivs);
    group(irregular.seasonalMaFree, irregular.lastMaFactor(), irregular.seasonalMaIndex,
          store.seasonalMaCoefDerivs);
  }
  for (int32_t j = 0; j < k; ++j) {
    const bool carriedAsPacf = m.paramInfo[j].kind == kParamIrregularArma;
    const double chain =
        carriedAsPacf ? 1.0 : ucmApplyToModelDeriv(m.paramTransforms[j], m.freeParams[j]);
    G[j] = 0.5 * G[j] * chain;
  }
  return 0;
}

double ucmLastLogLikelihood(const WorkModel& m) {
  int32_t code = 0;
  const FilterTotals& totals = m.workspace->totals;
  if (m.scaleProfiled)
    return -0.5 * ssnProfileLogLikelihood(&totals, kDevianceProfileScale, 1,
                                          kUcmDropDeficientColumns, &code);
  return -0.5 * ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 1, kUcmDropDeficientColumns,
                                        &code);
}

bool ucmDiffuseUnresolved(const WorkModel& m) {
  return m.depLagProfile == 0 && m.diffuseUnresolved != 0;
}
