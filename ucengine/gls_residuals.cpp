// The GLS residual pass: the fixed coefficients leave the diffuse part of the initial state and
// start at their estimates with no variance; the diffuse filter then stores each prediction
// and its variance, and the points before the remaining diffuse part collapses have none.
#include "ucengine/gls_residuals.h"

#include <algorithm>

#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "ucengine/pipelines.h"

namespace {

struct GlsCollector {
  UvcGlsResiduals* out = nullptr;
  const double* y = nullptr;
  int32_t lastDiffuse = -1;
};

void storePrediction(FilterRun* run, const FilterStepData*, const FilterStepOutputs* outputs,
                     int32_t collapsed) {
  GlsCollector& c = *static_cast<GlsCollector*>(run->userContext);
  const int32_t t = outputs->time;
  if (t < 0 || t >= c.out->count) return;
  if (!collapsed) {
    c.lastDiffuse = std::max(c.lastDiffuse, t);
    return;
  }
  const double prediction = outputs->predictions[0];
  c.out->predictions[t] = prediction;
  c.out->variances[t] = outputs->variances[0];
  if (!rtIsMissing(c.y[t]) && !rtIsMissing(prediction)) c.out->residuals[t] = c.y[t] - prediction;
}

}  // namespace

int32_t uvcGlsResiduals(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  results.gls = nullptr;
  UcmStateSpace* s = nullptr;
  if (int32_t st = uvcModelAtEstimates(area, pool, &s); st != 0) return st;
  WorkModel& m = s->model;
  const UcmFinalStateTests& final = area.estimates.componentTests;
  const int32_t first = m.firstInputState + m.stateInputCount;
  const int32_t known = m.inputCount;
  if (known > 0 && (final.state == nullptr || final.stateDim != m.stateDim))
    return kUvcNotInitialised;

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
  if (int32_t st = ucmPrepareWorkspace(area.estimates.fitted->ucm, pool, *s, 0); st != 0)
    return uvcEngineStatus(st);

  auto* gls = rtPoolArray<UvcGlsResiduals>(pool, 1);
  const int32_t n = area.fitSpan.n;
  if (gls == nullptr) return kUvcNoMemory;
  *gls = UvcGlsResiduals{};
  gls->count = n;
  gls->knownCount = known;
  for (double** series : {&gls->predictions, &gls->residuals, &gls->variances}) {
    *series = rtPoolArray<double>(pool, std::max(n, 1));
    if (*series == nullptr) return kUvcNoMemory;
    std::fill(*series, *series + n, kRtMissing);
  }
  GlsCollector c;
  c.out = gls;
  c.y = area.fitSpan.y;
  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  run.predictionOutput = storePrediction;
  m.filterSystem.modelState = nullptr;
  const int32_t status = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  run.predictionOutput = nullptr;
  run.userContext = nullptr;
  if (status != 0) return uvcEngineStatus(status);
  gls->skipCount = std::min(c.lastDiffuse + 1, n);
  results.gls = gls;
  return 0;
}

int32_t uvcRefitStatistics(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  results.refitStatistics = 0;
  const UcmStateSpace* final = area.estimates.finalModel;
  if (final == nullptr || final->model.inputCount <= 0) return 0;
  if (results.gls == nullptr) {
    if (int32_t st = uvcGlsResiduals(area, pool, results); st != 0) return st;
  }
  results.refitStatistics = 1;
  return 0;
}
