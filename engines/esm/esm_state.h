// The exponential smoothing model state (EsmState), the per-step record layout that every
// forecast pass writes, and ForecastResult, the record in which a forecast pass delivers its
// series. The model families read and write the state; the state operations create it from a
// host pool, and the model object, the model manager and other engines read ForecastResult.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"
#include "tidemark/host/abi.h"

// Smoothing model codes.
enum EsmModelCode : int32_t {
  kEsmSimple = 1,
  kEsmLinear = 2,
  kEsmDampTrend = 3,
  kEsmDouble = 4,
  kEsmSeasonal = 5,
  kEsmAddWinters = 6,
  kEsmWinters = 7,
  kEsmMultSeasonal = 11,
};

// Statuses of the smoothing library routines.
enum : int32_t {
  kEsmOk = 0,
  kEsmNoData = -2,     // no usable observation, or no valid start position
  kEsmDiverged = -9,   // divergence, overflow or an unusable weight
  kEsmFitWarning = 90  // the last convergence criterion stayed above 1e-4
};

// A span of the series: start date, count, first and last position.
struct EsmSpan {
  double startDate;
  int32_t count;
  int32_t first;
  int32_t last;
};

struct EsmState {
  int32_t modelCode;      // EsmModelCode
  int32_t transformCode;  // transform of the series the state was made from
  int32_t startCount;     // observations for start values as given (below 1: all)
  double* weights;        // [weightCount] start weights of a fit, estimates afterwards
  int32_t weightCount;
  double* estimates;  // [weightCount] each: results of the fit per weight
  double* stdErrors;
  double* tValues;
  double* pValues;
  double errorVariance;  // variance of the one-step errors
  EsmSpan dataSpan;
  EsmSpan workSpan;
  EsmSpan fitSpan;  // the fit drivers work on fitSpan.count observations from fitSpan.first
  double level;     // current states of the recursions
  double trend;
  double* seasons;  // [seasonLength]
  double lastPrediction;
  double startLevel;  // start values: they describe the end of the series
  double startTrend;
  double* startSeasons;  // [seasonLength]
  double initLevel;      // states at the first fit observation after the backcast and turn
  double initTrend;
  double* initSeasons;    // [seasonLength]
  double levelBounds[3];  // lower bound, upper bound, tolerance of each weight kind
  double trendBounds[3];
  double seasonBounds[3];
  double dampingBounds[3];
  uint8_t levelFixed;  // the weight is not estimated (kept at its bound values)
  uint8_t trendFixed;
  uint8_t seasonFixed;
  uint8_t dampingFixed;
  uint8_t boundsGiven;      // the fit drivers confine their start-weight grid to the bounds
  uint8_t checkAdmissible;  // trial weights must pass the model's admissibility test
  int32_t additive;         // 1 for SEASONAL and ADDWINTERS
  HostPool* pool;           // the caller's pool; every array of the state comes from it
  const double* series;     // the caller's series (not copied)
  int32_t count;
  int32_t validCount;
  int32_t missingCount;  // missing or invalid observations
  int32_t hugeCount;     // observations above hugeValue in magnitude (counted as invalid)
  int32_t seasonLength;  // 0 for models without seasons
  double hugeValue;
  int32_t* seasonIndex;  // [count] only with seasonLength above 1
  int32_t firstSeason;
  uint8_t* missing;  // [count] 1 where the observation is missing or invalid
  double minValue;   // of the valid observations; missing when there is none
  double maxValue;
  double meanValue;
  double scale;  // max(|minValue|, |maxValue|); missing when there is no valid value
  TimeInterval interval;
};

// The output of a forecast pass. Every array is optional: a null array is not written.
struct ForecastResult {
  int32_t length;     // positions written: the fitted observations, then the lead
  double* dates;      // start date advanced by the position's index over the state's interval
  double* actual;     // missing in the lead
  double* predicted;  // one-step prediction in the fit, forecast in the lead
  double* error;      // actual minus predicted; missing where either is missing
  double* upper;      // predicted ± z·standard error, z the normal quantile of 1 - alpha/2
  double* lower;
  double* stdError;
  double* level;   // level state after the step
  double* trend;   // trend state after the step (models with a trend)
  double* season;  // season state used at the step (seasonal models)
};

// Columns of the per-step forecast record. The trend column exists for the models with a
// trend; the season column follows the trend column when there is one, else the level column.
enum EsmRecordColumn : int32_t {
  kEsmColActual = 0,
  kEsmColPredicted = 1,
  kEsmColUpper = 2,
  kEsmColLower = 3,
  kEsmColError = 4,  // prediction minus actual
  kEsmColStdError = 5,
  kEsmColLevel = 6,
  kEsmColTrend = 7,
};

constexpr bool esmModelHasTrend(int32_t modelCode) {
  return modelCode == kEsmLinear || modelCode == kEsmDampTrend || modelCode == kEsmDouble ||
         modelCode == kEsmAddWinters || modelCode == kEsmWinters;
}

constexpr bool esmModelHasSeason(int32_t modelCode) {
  return modelCode == kEsmSeasonal || modelCode == kEsmAddWinters || modelCode == kEsmWinters ||
         modelCode == kEsmMultSeasonal;
}

constexpr bool esmIsModelCode(int32_t modelCode) {
  return (modelCode >= kEsmSimple && modelCode <= kEsmWinters) || modelCode == kEsmMultSeasonal;
}

// Number of smoothing weights of a model (0 for an unknown code), in the order level, trend,
// damping for the trend models and level, [trend,] season for the seasonal ones.
constexpr int32_t esmWeightCount(int32_t modelCode) {
  switch (modelCode) {
    case kEsmSimple:
    case kEsmDouble:
      return 1;
    case kEsmLinear:
    case kEsmSeasonal:
    case kEsmMultSeasonal:
      return 2;
    case kEsmDampTrend:
    case kEsmAddWinters:
    case kEsmWinters:
      return 3;
    default:
      return 0;
  }
}

// Doubles per forecast record: seven columns, plus trend and season where the model has them
// (0 for an unknown code).
constexpr int32_t esmRecordWidth(int32_t modelCode) {
  if (!esmIsModelCode(modelCode)) return 0;
  return 7 + (esmModelHasTrend(modelCode) ? 1 : 0) + (esmModelHasSeason(modelCode) ? 1 : 0);
}

// Column of the season term in a seasonal model's record; -1 for the other models.
constexpr int32_t esmSeasonColumn(int32_t modelCode) {
  if (!esmModelHasSeason(modelCode)) return -1;
  return esmModelHasTrend(modelCode) ? 8 : 7;
}
