// The known-coefficient pass: the fixed regression coefficients leave the diffuse part of the
// initial state and start at their estimates with no variance; the diffuse filter then stores
// each prediction and its variance, and the points before the remaining diffuse part collapses
// have none.
#include "engines/ucm/known_coefficients.h"

#include <algorithm>

#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/state_space_build.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"

namespace {

struct Collector {
  UcmKnownCoefficientFit* out = nullptr;
  int32_t lastDiffuse = -1;
};

void storePrediction(FilterRun* run, const FilterStepData*, const FilterStepOutputs* outputs,
                     int32_t collapsed) {
  Collector& c = *static_cast<Collector*>(run->userContext);
  const int32_t t = outputs->time;
  if (t < 0 || t >= c.out->count) return;
  if (!collapsed) {
    c.lastDiffuse = std::max(c.lastDiffuse, t);
    return;
  }
  c.out->predictions[t] = outputs->predictions[0];
  c.out->variances[t] = outputs->variances[0];
}

// The model at the estimates over the span, built and refreshed.
int32_t modelAtEstimates(const UcmSpan& span, const UcmEstimates& estimates, HostPool* pool,
                         UcmStateSpace** out) {
  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, estimates.fitted, -1, nullptr, &copy) != 0) return kUcmNoMemory;
  auto* s = rtPoolArray<UcmStateSpace>(pool, 1);
  if (s == nullptr) return kUcmNoMemory;
  *s = UcmStateSpace{};
  if (int32_t st =
          ucmBuildForParams(span, copy->ucm, pool, nullptr, nullptr, *s, kUcmBuildExtended);
      st != 0)
    return st;
  if (int32_t st = ucmRefreshSystem(s->model); st != 0) return st;
  *out = s;
  return 0;
}

}  // namespace

int32_t ucmKnownCoefficientFit(const UcmSpan& span, const UcmEstimates& estimates, HostPool* pool,
                               UcmKnownCoefficientFit* out) {
  *out = UcmKnownCoefficientFit{};
  if (estimates.fitted == nullptr) return kUcmBadDescription;
  UcmStateSpace* s = nullptr;
  if (int32_t st = modelAtEstimates(span, estimates, pool, &s); st != 0) return st;
  WorkModel& m = s->model;
  const UcmFinalStateTests& final = estimates.componentTests;
  const int32_t first = m.firstInputState + m.stateInputCount;
  const int32_t known = m.inputCount;
  if (known > 0 && (final.state == nullptr || final.stateDim != m.stateDim))
    return kUcmBadDescription;

  // The fixed coefficients are diffuse constants of the state: they leave the diffuse part.
  int32_t removed = 0;
  for (int32_t j = first; j < first + known; ++j) {
    double& diffuse = m.initialDiffuse[ivlPackedIndex(j, j)];
    if (diffuse != 1.0) continue;
    diffuse = 0.0;
    m.initialCov[ivlPackedIndex(j, j)] = 0.0;
    ++removed;
  }
  m.diffuseCount -= removed;
  m.layoutDiffuseCount -= removed;
  ucmSetupFilterRecords(*s, s->extended);
  for (int32_t j = first; j < first + known; ++j) m.initialState[j] = final.state[j];
  if (int32_t st = ucmPrepareWorkspace(estimates.fitted->ucm, pool, *s, 0); st != 0) return st;

  const int32_t n = span.n;
  out->count = n;
  // Coefficients of collinear inputs are not estimated, so they do not count as known.
  out->knownCount = known - s->design.collinearInputCount;
  out->predictions = rtPoolArray<double>(pool, std::max(n, 1));
  out->variances = rtPoolArray<double>(pool, std::max(n, 1));
  if (out->predictions == nullptr || out->variances == nullptr) return kUcmNoMemory;
  std::fill(out->predictions, out->predictions + n, kRtMissing);
  std::fill(out->variances, out->variances + n, kRtMissing);
  Collector c;
  c.out = out;
  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  run.predictionOutput = storePrediction;
  m.filterSystem.modelState = nullptr;
  const int32_t status = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  run.predictionOutput = nullptr;
  run.userContext = nullptr;
  if (status != 0) return status;
  out->skipCount = std::min(c.lastDiffuse + 1, n);
  return 0;
}

int32_t ucmKnownCoefficientPredictions(const UcmSpan& span, const UcmEstimates& estimates,
                                       const SpecTransform* transform, HostPool* pool,
                                       UcmKnownCoefficientFit* out) {
  if (int32_t st = ucmKnownCoefficientFit(span, estimates, pool, out); st != 0) return st;
  return ucmPredictionsOnSeriesScale(transform, pool, out->count, out->predictions, out->variances);
}
