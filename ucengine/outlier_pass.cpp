// The additive-outlier pass: the model at the estimates built over the estimation span, the
// diffuse filter, then the smoother with its disturbance output per time point.
#include "ucengine/outlier_pass.h"

#include <algorithm>

#include "engines/arima/iterative_fit.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/smoother.h"
#include "ucengine/pipelines.h"

namespace {

struct OutlierCollector {
  int32_t time = 0;
  int32_t length = 0;
  double* triples = nullptr;
  double lastError = kRtMissing;  // the smoothing error and its variance at the last point
  double lastErrorVariance = kRtMissing;
};

OutlierCollector* collectorOf(FilterRun* run) {
  return static_cast<OutlierCollector*>(run->userContext);
}

void smootherTime(FilterRun* run, int32_t time, const double*, const double*, double,
                  const SmootherCumulants*) {
  collectorOf(run)->time = time;
}

void storeOutlier(FilterRun* run, const ObservationDisturbances* record) {
  OutlierCollector& c = *collectorOf(run);
  const int32_t t = c.time;
  if (t < 0 || t >= c.length || record->seriesCount < 1) return;
  double* triple = c.triples + 3 * int64_t{t};
  const double u = record->u[0], d = record->D[0];
  if (!rtIsMissing(u) && !rtIsMissing(d) && d > 0.0) {
    triple[0] = u / d;
    triple[1] = 1.0 / d;
    triple[2] = u * u / d;
  }
  if (t == c.length - 1) {
    c.lastError = u;
    c.lastErrorVariance = d;
  }
}

}  // namespace

int32_t uvcCheckAdditiveOutliers(const UvcWorkArea& area, HostPool* pool,
                                 UvcGroupResults& results) {
  UcmStateSpace* s = nullptr;
  if (int32_t st = uvcModelAtEstimates(area, pool, &s); st != 0) return st;
  WorkModel& m = s->model;

  OutlierCollector c;
  c.length = area.fitSpan.n;
  c.triples = rtPoolArray<double>(pool, std::max<int64_t>(3 * int64_t{c.length}, 1));
  if (c.triples == nullptr) return kUvcNoMemory;
  std::fill(c.triples, c.triples + 3 * int64_t{c.length}, kRtMissing);
  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  m.filterSystem.modelState = nullptr;
  if (int32_t st = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run); st != 0)
    return uvcEngineStatus(st);
  run.smoothedDisturbances = 1;
  run.keepSmoothingErrors = 1;
  run.smootherPreStep = smootherTime;
  run.disturbanceOutput = storeOutlier;
  const int32_t smoothed = ssnSmoother(&m.filterSystem, &m.filterData, &run);
  run.smootherPreStep = nullptr;
  run.disturbanceOutput = nullptr;
  run.userContext = nullptr;
  if (smoothed != 0) return uvcEngineStatus(smoothed);

  results.outlierPoints = c.length;
  results.additiveOutliers = c.triples;
  results.irregularChiSquare = kRtMissing;
  results.irregularPValue = kRtMissing;
  results.irregularDegrees = 0;
  const bool noise = m.irregular.present && !m.irregular.carried;
  // The smoothed irregular H u over the variance of that estimate H D H: u^2 / D.
  if (noise && !rtIsMissing(c.lastErrorVariance) && c.lastErrorVariance > 0.0 &&
      !rtIsMissing(c.lastError)) {
    const double chiSquare = c.lastError * c.lastError / c.lastErrorVariance;
    results.irregularDegrees = 1;
    results.irregularChiSquare = chiSquare;
    results.irregularPValue =
        armChiSquareProb(std::clamp(chiSquare, 2.812644285236322e-102, 5.643803094122288e102), 1);
  }
  return 0;
}
