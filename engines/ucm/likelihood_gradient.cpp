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
  return ssnProfileLogLikelihood(&totals, type, withConstant, 0, &code);
}

int32_t runFilter(WorkModel& m, int32_t gradient, double* objective) {
  *objective = kRtMissing;
  FilterRun& run = m.filterRun;
  run.gradientRun = gradient;
  m.filterSystem.modelState = gradient ? &m.gradientState : nullptr;
  const int32_t status = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  if (status != 0) return status;
  if (m.scaleProfiled) {
    int32_t code = 0;
    const double c = ssnScaleEstimate(&m.workspace->totals, 1, 0, &code);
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
  status = runFilter(m, 1, objective);
  if (status != 0) return status;

  double* G = gradient;
  devianceGradient(m, G);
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
    group(irregular.seasonalArFree, irregular.arFactors[1],
          irregular.seasonalArIndex, store.seasonalArCoefDerivs);
    group(irregular.maFree, irregular.maFactors[0], irregular.maIndex, store.maCoefDerivs);
    group(irregular.seasonalMaFree, irregular.maFactors[1],
          irregular.seasonalMaIndex, store.seasonalMaCoefDerivs);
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
    return -0.5 * ssnProfileLogLikelihood(&totals, kDevianceProfileScale, 1, 0, &code);
  return -0.5 * ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 1, 0, &code);
}
