// The forecast pass of an exponential smoothing state over a series: the model's pass runs on
// copies of the stored states and writes one record per position, which become the arrays of
// a ForecastResult.
#include <algorithm>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonal_fits.h"
#include "engines/esm/seasonal_forecasts.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/series_summary.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/trend_forecasts.h"
#include "interval/increments.h"
#include "interval/season_cycles.h"
#include "runtime/pool_array.h"

namespace {

// The pass's work: records, flags, season indexes and the states it smooths, from the pool.
class PassWork {
 public:
  // Allocates everything at once and reports the outcome in `complete`, which has to be checked
  // before an array is used. The member initialisers set the pointers to null first, so after a
  // partial failure the destructor frees only what was obtained.
  PassWork(HostPool* pool, int32_t n, int32_t lead, int32_t width, int32_t seasonLength)
      : pool_(pool) {
    // One record for each observation and each lead position. The sum is taken in 64 bits so that
    // neither it nor the product with the width overflows 32 bits.
    records = rtPoolArray<double>(pool, (int64_t{n} + lead) * width);
    missing = rtPoolArray<uint8_t>(pool, n);
    if (seasonLength >= 2) {
      seasonIndex = rtPoolArray<int32_t>(pool, n);
      seasons = rtPoolArray<double>(pool, seasonLength);
    }
    complete = records != nullptr && missing != nullptr &&
               (seasonLength < 2 || (seasonIndex != nullptr && seasons != nullptr));
  }
  ~PassWork() {
    for (void* array : {static_cast<void*>(records), static_cast<void*>(missing),
                        static_cast<void*>(seasonIndex), static_cast<void*>(seasons)}) {
      if (array != nullptr) pool_->free(pool_, array);
    }
  }
  // A copy would hold the same pointers and free them a second time.
  PassWork(const PassWork&) = delete;
  PassWork& operator=(const PassWork&) = delete;

  double* records = nullptr;
  uint8_t* missing = nullptr;
  int32_t* seasonIndex = nullptr;
  double* seasons = nullptr;
  // True when each array the model needs exists; for a model without seasons the two season arrays
  // stay null and do not count.
  bool complete = false;

 private:
  HostPool* pool_;
};

// The states a pass starts from, copied so that the state's own stay as they are.
struct PassStates {
  double level = 0.0;
  double trend = 0.0;
  // 1 when level and trend are the states the fit left after its turn, 0 when they are the start
  // values.
  int32_t useInitial = 0;
};

// The season index of each position of the series: the interval library's, or the position
// counted from the state's first season when the interval has no season of that length.
void seasonIndexesOf(const EsmState& state, const EsmForecastRequest& request, int32_t* indexes) {
  int32_t length = state.seasonLength;
  const int32_t status = ivlSeasonIndexes(&state.interval, request.startDate, request.seasonStart,
                                          request.count, indexes, &length);
  // Unlike at creation, a different length cannot be adopted here: work.seasons already has
  // state.seasonLength entries, so a state with 12 seasons refuses indexes made for 4.
  bool usable = status == 0 && length == state.seasonLength;
  for (int32_t i = 0; usable && i < request.count; ++i) {
    usable = indexes[i] >= 0 && indexes[i] < length;
  }
  if (usable) return;
  for (int32_t i = 0; i < request.count; ++i) indexes[i] = i % state.seasonLength;
}

// Describes the pass twice, once for the trend families and once for the seasonal ones, and hands
// the matching description to the model's routine. Both point at the caller's copies of the states
// and at the same record array, so what a routine writes there does not reach the EsmState.
int32_t runPass(const EsmState& state, const EsmForecastRequest& request, double scale,
                const double* weights, PassWork& work, PassStates& states) {
  const double* y = request.series;
  const int32_t n = request.count;
  const int32_t last = n - 1;
  const int32_t lead = request.lead;
  const double v = state.errorVariance;
  const double a = request.alpha;
  const int32_t initial = states.useInitial;
  double passVariance = kRtMissing;
  double* records = work.records;
  // weights follows the model's own order: level, trend, damping here. Entries beyond the model's
  // weight count are 0, so SIMPLE and DOUBLE pass 0 for the last two.
  const EsmTrendPassRequest trendPass{.series = y,
                                      .missing = work.missing,
                                      .scale = scale,
                                      .count = n,
                                      .levelWeight = weights[0],
                                      .trendWeight = weights[1],
                                      .damping = weights[2],
                                      .level = &states.level,
                                      .trend = &states.trend,
                                      .firstRecord = 0,
                                      .lastObs = last,
                                      .leads = lead,
                                      .variance = v,
                                      .significance = a,
                                      .useInitial = initial != 0,
                                      .reestimate = &passVariance,
                                      .records = records};
  // Set up for models with two weights, where the second one is delta. For WINTERS that position
  // is gamma, so the copy made below moves delta to weights[2].
  const EsmSeasonalPassRequest seasonalPass{.series = y,
                                            .missing = work.missing,
                                            .scale = scale,
                                            .count = n,
                                            .seasonLength = state.seasonLength,
                                            .additive = 0,
                                            .alpha = weights[0],
                                            .delta = weights[1],
                                            .level = &states.level,
                                            .seasons = work.seasons,
                                            .seasonIndex = work.seasonIndex,
                                            .firstRow = 0,
                                            .lastFiltered = last,
                                            .lead = lead,
                                            .variance = v,
                                            .significance = a,
                                            .statesReady = initial,
                                            .passVariance = &passVariance,
                                            .rows = records};
  switch (state.modelCode) {
    case kEsmSimple:
      return esmForecastSimple(trendPass);
    case kEsmDouble:
      return esmForecastDouble(trendPass);
    case kEsmLinear:
      return esmForecastLinear(trendPass);
    case kEsmDampTrend:
      return esmForecastDampTrend(trendPass);
    case kEsmSeasonal:
      return esmForecastSeasonal(seasonalPass);
    case kEsmMultSeasonal:
      return esmForecastMultSeasonal(seasonalPass);
    case kEsmAddWinters:
    case kEsmWinters: {
      // Winters' weights are alpha, gamma, delta, and it smooths a trend as well.
      EsmSeasonalPassRequest winters = seasonalPass;
      winters.additive = state.modelCode == kEsmAddWinters ? 1 : 0;
      winters.gamma = weights[1];
      winters.delta = weights[2];
      winters.trend = &states.trend;
      return esmForecastWinters(winters);
    }
    default:
      return kEsmInvalidArgument;
  }
}

// Spreads the records over the arrays the result gives.
void fillResult(const EsmState& state, const EsmForecastRequest& request, const double* records,
                ForecastResult& result) {
  // The width and the season column depend on the model code, and the width must be the one
  // PassWork was sized with.
  const int32_t width = esmRecordWidth(state.modelCode);
  const int32_t total = request.count + request.lead;
  const bool trend = esmModelHasTrend(state.modelCode);
  const int32_t seasonColumn = esmSeasonColumn(state.modelCode);
  result.length = total;
  for (int32_t i = 0; i < total; ++i) {
    const double* record = records + int64_t{i} * width;
    // Null arrays are skipped one by one, so a caller can ask for just some of the columns. Those
    // it gives need room for count + lead values.
    auto put = [i](double* array, double value) {
      if (array != nullptr) array[i] = value;
    };
    if (result.dates != nullptr) {
      // Each date is counted from the start date and not from the date before it.
      result.dates[i] = ivlIncrement(&state.interval, request.startDate, i);
    }
    put(result.actual, record[kEsmColActual]);
    put(result.predicted, record[kEsmColPredicted]);
    put(result.upper, record[kEsmColUpper]);
    put(result.lower, record[kEsmColLower]);
    put(result.stdError, record[kEsmColStdError]);
    put(result.level, record[kEsmColLevel]);
    const double predictionMinusActual = record[kEsmColError];
    // Records hold prediction minus actual and the result holds actual minus prediction: a
    // prediction of 10 for an actual of 12 is -2 in the record and 2 in the result. Each missing
    // code becomes the plain missing value instead of being negated.
    put(result.error, rtIsMissing(predictionMinusActual) ? kRtMissing : -predictionMinusActual);
    // For a model without a trend the caller's trend array is left untouched, because its records
    // have no such column to read; the season array is treated the same way.
    if (trend) put(result.trend, record[kEsmColTrend]);
    if (seasonColumn >= 0) put(result.season, record[seasonColumn]);
  }
}

}  // namespace

int32_t esmForecastByCode(EsmState* state, const EsmForecastRequest& request,
                          ForecastResult* result) {
  // The model code is checked here because the record width looked up next depends on it.
  if (state == nullptr || request.series == nullptr || request.count < 1 || request.lead < 0 ||
      !esmIsModelCode(state->modelCode)) {
    return kEsmInvalidArgument;
  }
  const int32_t width = esmRecordWidth(state->modelCode);
  PassWork work(state->pool, request.count, request.lead, width, state->seasonLength);
  if (!work.complete) return kEsmNoMemory;

  // Flags, scale and validity come from the requested series, which need not be the one the state
  // was created or fitted on.
  const EsmSeriesSummary summary = esmSummariseSeries(request.series, request.count, work.missing);
  // This test comes before the count of valid values, so a WINTERS series with one valid value
  // that is negative gives -7, where creation gives -2. With no valid value there is no minimum to
  // test.
  if (state->modelCode == kEsmWinters && summary.validCount > 0 && summary.minValue < kEsmTiny) {
    return kEsmNotPositive;
  }
  if (summary.validCount < 2) return kEsmNoData;
  if (state->seasonLength >= 2) seasonIndexesOf(*state, request, work.seasonIndex);

  // The stored states after the fit's backcast serve a series that starts where the fit did.
  const double fitDate = state->fitSpan.startDate;
  PassStates states;
  const double* seasons = state->startSeasons;
  // For the trend families initLevel and initTrend are written by the fit's turn, so this branch
  // relies on a fit having run. Two missing dates do not count as equal, and the pass then begins
  // from the start values.
  if (!rtIsMissing(request.startDate) && !rtIsMissing(fitDate) && request.startDate == fitDate) {
    states = PassStates{state->initLevel, state->initTrend, 1};
    seasons = state->initSeasons;
  } else {
    states = PassStates{state->startLevel, state->startTrend, 0};
  }
  // The pass smooths this copy, so the state's own seasons can serve another forecast.
  if (state->seasonLength >= 2) std::copy_n(seasons, state->seasonLength, work.seasons);

  double weights[3] = {};  // no model has more than three weights
  for (int32_t j = 0; j < state->weightCount && j < 3; ++j) {
    // The choice is made weight by weight, so given weights and estimated ones can be mixed in one
    // pass.
    weights[j] = rtIsMissing(state->weights[j]) ? state->estimates[j] : state->weights[j];
  }
  const int32_t status = runPass(*state, request, summary.scale, weights, work, states);
  // Only a status of exactly 0 fills the result; with any other one, its arrays and length stay as
  // they were.
  if (status == 0 && result != nullptr) fillResult(*state, request, work.records, *result);
  return status;
}
