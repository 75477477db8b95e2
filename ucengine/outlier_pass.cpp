// The outlier and break pass: the model at the estimates built over the estimation span, the
// diffuse filter, then the smoother with its disturbance output (additive outliers) and its
// state output (the marked blocks' cumulants) per time point.
#include "ucengine/outlier_pass.h"

#include <algorithm>

#include "engines/arima/iterative_fit.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/smoother.h"
#include "ucengine/break_checks.h"
#include "ucengine/pipelines.h"

namespace {

// Working state of one pass, filled by the smoother's callbacks, which reach it through the run's
// userContext. The arrays belong to the pool given to uvcCheckBreaks.
struct OutlierCollector {
  int32_t time = 0;
  int32_t length = 0;
  // Three values per time point, or null when additive outliers are not checked.
  double* triples = nullptr;
  double lastError = kRtMissing;  // the smoothing error and its variance at the last point
  double lastErrorVariance = kRtMissing;
  double tolerance = 0.0;  // the smoother's singularity tolerance
  int32_t blockCount = 0;
  const UvcBreakBlock* blocks = nullptr;
  UvcBreakRecord* records = nullptr;
  double* work = nullptr;
  char* flags = nullptr;
};

OutlierCollector* collectorOf(FilterRun* run) {
  return static_cast<OutlierCollector*>(run->userContext);
}

// Neither storeOutlier nor storeBreaks is handed a time index, so this step leaves it in the
// collector for them. It has to run before them at each point, or they would write into the wrong
// slot.
void smootherTime(FilterRun* run, int32_t time, const double*, const double*, double tolerance,
                  const SmootherCumulants*) {
  collectorOf(run)->time = time;
  collectorOf(run)->tolerance = tolerance;
}

// The cumulant r* of the predicted state at t and its variance N*: the shift of each marked
// block between t - 1 and t.
void storeBreaks(FilterRun* run, const SmootherStoredState*, const SmootherCumulants*,
                 const SmoothedStateRecord* smoothed) {
  OutlierCollector& c = *collectorOf(run);
  const int32_t t = c.time;
  // A point skipped here keeps the missing values that allocateBreakRecords filled in.
  if (t < 0 || t >= c.length || smoothed->scoreCumulant == nullptr) return;
  for (int32_t k = 0; k < c.blockCount; ++k) {
    UvcBreakRecord& record = c.records[k];
    const int64_t d = record.dimensionPlusOne - 1;
    // Each time point owns d + 1 statistics and d variances: for d = 2 and t = 5 the statistics
    // start at offset 15 and the variances at 10.
    uvcBlockBreakStatistic(c.blocks[k], smoothed->scoreCumulant, smoothed->scoreCumulantVariance,
                           c.tolerance, record.statistics + t * (d + 1), record.variances + t * d,
                           c.work, c.flags);
  }
}

// The break records of the marked blocks with their arrays (missing values), from `pool`.
bool allocateBreakRecords(const UcmStateSpace& s, const uv_ucm& u, HostPool* pool,
                          OutlierCollector& c) {
  const WorkModel& m = s.model;
  UvcRegressionLayout layout{&s.design, nullptr, 0};
  // Without regressors the layout keeps its null places and zero count.
  if (u.nindep > 0) {
    auto* places = rtPoolArray<UvcCoefficientPlace>(pool, u.nindep);
    if (places == nullptr) return false;
    layout.placeCount =
        uvcCoefficientPlaces(u, s.design, m.firstInputState, m.stateInputCount, places);
    layout.places = places;
  }
  // Count first, then fill: the arrays are sized by this count before uvcBreakBlocks writes the
  // blocks. No blocks is a success that leaves the records null.
  c.blockCount = uvcBreakBlockCount(u, m, layout);
  if (c.blockCount == 0) return true;
  auto* blocks = rtPoolArray<UvcBreakBlock>(pool, c.blockCount);
  c.records = rtPoolArray<UvcBreakRecord>(pool, c.blockCount);
  if (blocks == nullptr || c.records == nullptr) return false;
  uvcBreakBlocks(u, m, layout, blocks);
  c.blocks = blocks;
  int64_t widest = 1;
  for (int32_t k = 0; k < c.blockCount; ++k) {
    const int64_t d = blocks[k].dimension, n = c.length;
    widest = std::max(widest, d);
    // One allocation serves both arrays, n * (d + 1) statistics followed by n * d variances. With
    // n = 100 and d = 2 that is 500 values, the variances starting at 300.
    double* values = rtPoolArray<double>(pool, std::max<int64_t>(n * (2 * d + 1), 1));
    if (values == nullptr) return false;
    std::fill(values, values + n * (2 * d + 1), kRtMissing);
    c.records[k] = {blocks[k].kind, blocks[k].instance,  c.length, static_cast<int32_t>(d + 1),
                    values,         values + n * (d + 1)};
  }
  // Scratch shared by all blocks, which are handled one after another, so the widest one sets the
  // size: a widest dimension of 3 gives 9 + 12 = 21 values.
  c.work = rtPoolArray<double>(pool, 3 * widest + widest * (widest + 1));
  c.flags = rtPoolArray<char>(pool, widest);
  return c.work != nullptr && c.flags != nullptr;
}

void storeOutlier(FilterRun* run, const ObservationDisturbances* record) {
  OutlierCollector& c = *collectorOf(run);
  const int32_t t = c.time;
  if (t < 0 || t >= c.length || record->seriesCount < 1) return;
  double* triple = c.triples + 3 * int64_t{t};
  const double u = record->u[0], d = record->D[0];
  // The triple is the estimated outlier size, its variance and its chi-square statistic. With u =
  // 3 and D = 4 it is 0.75, 0.25 and 2.25. A point with a missing value or a variance that is not
  // positive stays missing.
  if (!rtIsMissing(u) && !rtIsMissing(d) && d > 0.0) {
    triple[0] = u / d;
    triple[1] = 1.0 / d;
    triple[2] = u * u / d;
  }
  // Kept raw, even when missing or not positive; uvcCheckBreaks tests the pair before using it.
  if (t == c.length - 1) {
    c.lastError = u;
    c.lastErrorVariance = d;
  }
}

}  // namespace

// Rebuilds the model at the estimates, filters, then smooths once with callbacks that collect
// outliers and breaks together. `results` is written only after the smoother has succeeded, so an
// error return leaves it as it was. It then points into `pool`, which must live as long as the
// results are read.
int32_t uvcCheckBreaks(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  UcmStateSpace* s = nullptr;
  if (int32_t st = uvcModelAtEstimates(area, pool, &s); st != 0) return st;
  WorkModel& m = s->model;
  const uv_ucm& u = area.estimates.fitted->ucm;

  OutlierCollector c;
  c.length = area.fitSpan.n;
  if (u.checkAO != 0) {
    c.triples = rtPoolArray<double>(pool, std::max<int64_t>(3 * int64_t{c.length}, 1));
    if (c.triples == nullptr) return kUvcNoMemory;
    std::fill(c.triples, c.triples + 3 * int64_t{c.length}, kRtMissing);
  }
  if (!allocateBreakRecords(*s, u, pool, c)) return kUvcNoMemory;
  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  m.filterSystem.modelState = nullptr;
  // The smoother works backwards from what the filter stores, so the filter has to complete first.
  if (int32_t st = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run); st != 0)
    return uvcEngineStatus(st);
  run.smoothedDisturbances = 1;
  run.keepSmoothingErrors = 1;
  run.smootherPreStep = smootherTime;
  // A callback is installed only when its arrays exist; storeOutlier itself does not test for null
  // triples.
  run.disturbanceOutput = c.triples != nullptr ? storeOutlier : nullptr;
  run.smootherOutput = c.blockCount > 0 ? storeBreaks : nullptr;
  const int32_t smoothed = ssnSmoother(&m.filterSystem, &m.filterData, &run);
  // Detached before the status is examined, so a failed smoother also leaves the run without
  // callbacks and without a pointer to the local collector.
  run.smootherPreStep = nullptr;
  run.disturbanceOutput = nullptr;
  run.smootherOutput = nullptr;
  run.userContext = nullptr;
  if (smoothed != 0) return uvcEngineStatus(smoothed);
  // Must follow the smoother, since the tolerance is the one its last pre-step recorded.
  for (int32_t k = 0; k < c.blockCount; ++k) uvcClearUninformedShifts(c.records[k], c.tolerance);

  results.breakRecordCount = c.blockCount;
  results.breakRecords = c.records;
  results.breakPassDone = 1;
  // The break results above are complete at this point; without an outlier check the outlier and
  // irregular fields are left untouched.
  if (c.triples == nullptr) return 0;
  results.outlierPoints = c.length;
  results.additiveOutliers = c.triples;
  // These defaults remain when the model has no irregular of its own or when the last point gives
  // no usable error and variance.
  results.irregularChiSquare = kRtMissing;
  results.irregularPValue = kRtMissing;
  results.irregularDegrees = 0;
  const bool noise = m.irregular.present && !m.irregular.carried;
  // The smoothed irregular H u over the variance of that estimate H D H: u^2 / D.
  if (noise && !rtIsMissing(c.lastErrorVariance) && c.lastErrorVariance > 0.0 &&
      !rtIsMissing(c.lastError)) {
    // The same quantity as the third value of the last point's triple: an error of 3 with variance
    // 4 gives 2.25 on one degree of freedom.
    const double chiSquare = c.lastError * c.lastError / c.lastErrorVariance;
    results.irregularDegrees = 1;
    results.irregularChiSquare = chiSquare;
    // Only the argument of the probability is clamped, so an error of exactly 0 is passed as the
    // lower bound while the reported statistic stays 0.
    results.irregularPValue =
        armChiSquareProb(std::clamp(chiSquare, 2.812644285236322e-102, 5.643803094122288e102), 1);
  }
  return 0;
}
