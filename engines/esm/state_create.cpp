// Creating and freeing an exponential smoothing state: the series' flags and summary, the
// season indexes, the default bounds and the start values of the model.
#include <algorithm>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/series_summary.h"
#include "engines/esm/start_values.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/winters_smoothing.h"
#include "interval/season_cycles.h"
#include "runtime/pool_array.h"

namespace {

// The season length of the model: given (at least 2), or the interval's at the start date.
// 0 for the models without seasons; -1 when a seasonal model has none.
int32_t seasonLengthOf(const EsmStateSetup& setup) {
  if (!esmModelHasSeason(setup.modelCode)) return 0;
  int32_t length = setup.seasonLength;
  // Only a negative length asks the interval. A given 0 or 1 goes straight to the last test and
  // ends as -1, even when an interval is present.
  if (length < 0) {
    TimeInterval cycle{};
    length = 0;
    if (setup.interval == nullptr ||
        ivlSeasonCycle(setup.interval, setup.startDate, &cycle, &length) != 0) {
      return -1;
    }
  }
  // A season of one position has no season arrays to smooth: refused like a missing one.
  return length >= 2 ? length : -1;
}

// The season index of each observation: the interval library's when the interval has a season
// of that length, else the position counted in seasons from the first observation.
void fillSeasonIndexes(EsmState& state, const EsmStateSetup& setup) {
  int32_t length = state.seasonLength;
  const int32_t status = ivlSeasonIndexes(&state.interval, setup.startDate, setup.seasonStart,
                                          state.count, state.seasonIndex, &length);
  bool usable = status == 0 && length >= 2;
  for (int32_t i = 0; usable && i < state.count; ++i) {
    // One index outside 0..length-1 rejects the whole set, because the indexes later select
    // entries of season arrays that have exactly that many elements.
    usable = state.seasonIndex[i] >= 0 && state.seasonIndex[i] < length;
  }
  if (usable) {
    // The length that came back may differ from the one asked for and replaces it here, which is
    // why allocateSeasons must run after this function and not with the other arrays.
    state.seasonLength = length;
  } else {
    // Overwrites whatever the call left in the array and keeps the state's own length: five
    // observations with a season of 3 get 0, 1, 2, 0, 1.
    for (int32_t i = 0; i < state.count; ++i) state.seasonIndex[i] = i % state.seasonLength;
  }
  state.firstSeason = state.seasonIndex[0];
}

// Skipping null lets esmFreeState work on a state whose arrays were only partly allocated.
template <typename T>
void release(HostPool* pool, T* array) {
  if (array != nullptr) pool->free(pool, array);
}

// Observations the start values are computed from: the start count times the model's factor.
int32_t startSpanLength(const EsmState& state) {
  // A start count below 1 means the whole series. Otherwise a SIMPLE model uses c observations,
  // LINEAR 2c, and WINTERS with a season of 12 uses 14c, so a start count of 3 gives 42
  // observations.
  const int32_t c = state.startCount;
  if (c < 1) return state.count;
  int64_t factor = 1;
  switch (state.modelCode) {
    case kEsmLinear:
    case kEsmDampTrend:
    case kEsmDouble:
      factor = 2;
      break;
    case kEsmSeasonal:
    case kEsmMultSeasonal:
      factor = state.seasonLength + 1;
      break;
    case kEsmAddWinters:
    case kEsmWinters:
      factor = state.seasonLength + 2;
      break;
    default:
      break;
  }
  // The product is formed in 64 bits, so a large start count cannot overflow before it is capped
  // at the series length.
  return factor * c < state.count ? static_cast<int32_t>(factor * c) : state.count;
}

// Picks the start routine of the model and runs it on the last observations of the series, writing
// straight into the state. The status is the routine's own. A span needs a valid value after its
// first position for esmStartLevel to succeed, so SIMPLE with a start count of 1 ends in -2.
int32_t computeStartValues(EsmState& state) {
  const int32_t length = startSpanLength(state);
  // The span ends with the series: 100 observations of a LINEAR model with a start count of 10
  // give length 20 and offset 80.
  const int32_t offset = state.count - length;
  const double* y = state.series + offset;
  const uint8_t* missing = state.missing + offset;
  // The span may begin in the middle of a season, so its first season is read at the offset and
  // not taken from state.firstSeason.
  const int32_t firstSeason = state.seasonLength > 1 ? state.seasonIndex[offset] : 0;
  constexpr int32_t kWantRegression = 1;
  state.additive = state.modelCode == kEsmSeasonal || state.modelCode == kEsmAddWinters ? 1 : 0;
  switch (state.modelCode) {
    case kEsmSimple:
      return esmStartLevel(y, missing, length, &state.startLevel);
    case kEsmLinear:
    case kEsmDampTrend:
    case kEsmDouble:
      return esmStartTrend(state.pool, y, missing, length, kWantRegression, &state.startLevel,
                           &state.startTrend);
    case kEsmSeasonal:
      return esmStartSeasonal(state.pool, y, missing, length, state.seasonLength, firstSeason,
                              kWantRegression, &state.startLevel, state.startSeasons);
    case kEsmAddWinters:
    case kEsmWinters:
      return esmStartWinters(state.pool, y, missing, length, state.seasonLength, firstSeason,
                             state.additive, kWantRegression, &state.startLevel, &state.startTrend,
                             state.startSeasons);
    case kEsmMultSeasonal:
      return esmStartMultSeasonal(state.pool, y, missing, length, state.seasonLength, firstSeason,
                                  state.additive, kWantRegression, &state.startLevel,
                                  state.startSeasons);
    default:
      return kEsmInvalidArgument;
  }
}

void setDefaultBounds(double* bounds) {
  bounds[0] = kEsmDefaultWeightLower;
  bounds[1] = kEsmDefaultWeightUpper;
  bounds[2] = kEsmDefaultWeightTolerance;
}

// The arrays of the state: 0, or -100 (the caller frees what exists).
int32_t allocateArrays(EsmState& state) {
  // Returns at the first failed allocation, leaving the later pointers as they were. They must be
  // null by then, because esmFreeState frees each pointer that is not.
  HostPool* pool = state.pool;
  const int32_t weights = state.weightCount;
  state.missing = rtPoolArray<uint8_t>(pool, state.count);
  if (state.missing == nullptr) return kEsmNoMemory;
  double** perWeight[] = {&state.weights, &state.estimates, &state.stdErrors, &state.tValues,
                          &state.pValues};
  for (double** array : perWeight) {
    *array = rtPoolArray<double>(pool, weights);
    if (*array == nullptr) return kEsmNoMemory;
    // Missing marks a weight or statistic that has no value yet; the forecast pass uses an
    // estimate where the weight is missing.
    std::fill(*array, *array + weights, kRtMissing);
  }
  if (state.seasonLength > 1) {
    state.seasonIndex = rtPoolArray<int32_t>(pool, state.count);
    if (state.seasonIndex == nullptr) return kEsmNoMemory;
  }
  return 0;
}

// The season states, once the season length is final.
int32_t allocateSeasons(EsmState& state) {
  if (state.seasonLength <= 1) return 0;
  double** seasons[] = {&state.initSeasons, &state.startSeasons, &state.seasons};
  for (double** array : seasons) {
    *array = rtPoolArray<double>(state.pool, state.seasonLength);
    if (*array == nullptr) return kEsmNoMemory;
  }
  return 0;
}

}  // namespace

int32_t esmCreateState(const EsmStateSetup& setup, EsmState** out) {
  // *out is cleared before anything else is checked, so the caller sees null on each failure and a
  // state only on success.
  if (out == nullptr) return kEsmInvalidArgument;
  *out = nullptr;
  if (setup.count < 1 || setup.series == nullptr || setup.pool == nullptr ||
      !esmIsModelCode(setup.modelCode)) {
    return kEsmInvalidArgument;
  }
  const int32_t seasonLength = seasonLengthOf(setup);
  if (seasonLength < 0) return kEsmInvalidArgument;
  auto* state = rtPoolArray<EsmState>(setup.pool, 1);
  if (state == nullptr) return kEsmNoMemory;
  state->modelCode = setup.modelCode;
  state->pool = setup.pool;
  state->series = setup.series;
  state->count = setup.count;
  state->seasonLength = seasonLength;
  state->weightCount = esmWeightCount(setup.modelCode);
  state->startCount = setup.startCount;
  state->dataSpan = state->workSpan = state->fitSpan =
      EsmSpan{setup.startDate, setup.count, 0, setup.count - 1};
  for (double* bounds :
       {state->levelBounds, state->trendBounds, state->seasonBounds, state->dampingBounds}) {
    setDefaultBounds(bounds);
  }
  state->boundsGiven = 1;
  state->checkAdmissible = 1;
  state->hugeValue = kEsmHuge;
  state->errorVariance = kRtMissing;
  if (setup.interval != nullptr) state->interval = *setup.interval;

  // From here on a failure is carried in status to the single cleanup below, since the state
  // already owns memory.
  int32_t status = allocateArrays(*state);
  if (status == 0) {
    // The summary call is also given state->missing, the flags that the start values read
    // afterwards, so it has to come before computeStartValues.
    const EsmSeriesSummary summary =
        esmSummariseSeries(state->series, state->count, state->missing);
    state->validCount = summary.validCount;
    state->missingCount = summary.missingCount;
    state->hugeCount = summary.hugeCount;
    state->minValue = summary.minValue;
    state->maxValue = summary.maxValue;
    state->meanValue = summary.meanValue;
    state->scale = summary.scale;
    // Too few values is tested first: a WINTERS series whose only valid value is negative gives -2
    // here, not -7.
    if (summary.validCount < 2) {
      status = kEsmNoData;
    } else if (state->modelCode == kEsmWinters && summary.minValue < kEsmTiny) {
      status = kEsmNotPositive;
    }
  }
  // The indexes come first because they can change the season length that sizes the season arrays.
  if (status == 0 && state->seasonLength > 1) {
    fillSeasonIndexes(*state, setup);
    status = allocateSeasons(*state);
  }
  if (status == 0) status = computeStartValues(*state);
  // Only a negative status discards the state. A positive one from a start routine is dropped, and
  // the caller gets 0.
  if (status < 0) {
    esmFreeState(state);
    return status;
  }
  *out = state;
  return 0;
}

// Also the cleanup of a creation that failed halfway. The series is not released, because the
// state only refers to the caller's array. The state itself goes last, since the array pointers
// are read from it.
void esmFreeState(EsmState* state) {
  if (state == nullptr) return;
  HostPool* pool = state->pool;
  release(pool, state->weights);
  release(pool, state->estimates);
  release(pool, state->stdErrors);
  release(pool, state->tValues);
  release(pool, state->pValues);
  release(pool, state->seasons);
  release(pool, state->startSeasons);
  release(pool, state->initSeasons);
  release(pool, state->seasonIndex);
  release(pool, state->missing);
  pool->free(pool, state);
}
