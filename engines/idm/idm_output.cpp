// Per-period output of the per-demand forecasts (each demand's rate forecast spread over the
// periods of its interval, with a running balance of forecast against actual demand) and the
// statistics of fit over a span of demand positions, of the rates or of the sizes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/idm/idm_state.h"
#include "framework/fit_statistics.h"
#include "interval/increments.h"
#include "runtime/missing.h"

namespace {

// Turns the per-demand results held in the state into two reports: a row for each time period, and
// statistics of fit over a span of demands. Both read state->results and state->demand, so a
// demand series must be attached first; without one they return kIdmBadArgument. The period pass
// leaves the state as it is, while the statistics pass records a failure in lastStatus. The base
// is added to demand values through a helper that keeps a missing value missing and treats a
// missing base as no shift.
double plus(double value, double base) {
  return rtIsMissing(value) || rtIsMissing(base) ? value : value + base;
}

}  // namespace

// Walks two counters: i over demands and j over output rows, which never goes back. With n = 6, a
// = 0, lead = 2, three events and intervals 2 and 3, the demands fill rows 0-1, 2-4 and 5-7. Each
// output array is optional and is skipped when null.
int32_t idmPeriodForecasts(IdmState* state, int64_t n, int64_t a, double startBalance,
                           double startTime, int64_t lead, IdmPeriodOutput* out) {
  if (state == nullptr || out == nullptr || a < 0 || lead < 0 || state->demand == nullptr) {
    return kIdmBadArgument;
  }
  const IdmState& s = *state;
  const DemandSeries& d = *s.demand;
  const int64_t periods = std::max<int64_t>(0, n - a + lead);
  const double base = d.base;
  const int64_t fh = s.fit + s.holdout;
  // At least one position past fit and holdout is visited, as its forecast is the one carried
  // forward. With fit 8, holdout 2 and 13 demands, positions 11 and 12 repeat the forecast of
  // position 10.
  const int64_t events = std::max(fh + 1, s.demands);
  const IdmResults& r = s.results;
  double balance = startBalance;
  double predicted = kRtMissing, lower = kRtMissing, upper = kRtMissing, stdError = kRtMissing;
  int64_t j = 0;
  for (int64_t i = 0; i < events && j < periods; ++i) {
    if (i <= fh && i < static_cast<int64_t>(r.predicted.size())) {
      predicted = r.predicted[i];
      lower = plus(r.lower[i], base);
      upper = plus(r.upper[i], base);
      stdError = r.stdError[i];
    }
    const double intervalValue = d.intervals().values[i];
    // The last event takes all the rows that remain, so the output reaches the end of the lead
    // whatever its interval. A missing interval covers no rows, and a fractional one is cut: 2.7
    // gives 2.
    const int64_t covered = i == events - 1 ? periods - j
                            : rtIsMissing(intervalValue)
                                ? 0
                                : static_cast<int64_t>(std::trunc(intervalValue));
    const double size = i < d.demands ? d.sizes().values[i] : kRtMissing;
    for (int64_t k = 0; k < covered && j < periods; ++k, ++j) {
      // The forecast is added in each period, the demand taken off only in the last period of its
      // interval. From 0 with a rate of 2, an interval of 3 and a size of 5, the balance runs 2,
      // 4, 1. A missing balance starts from 0 at the first forecast present.
      if (!rtIsMissing(predicted)) balance = (rtIsMissing(balance) ? 0.0 : balance) + predicted;
      if (k == covered - 1 && !rtIsMissing(size) && !rtIsMissing(balance)) balance -= size;
      if (out->times != nullptr) {
        out->times[j] = d.interval.kind == kIvlNone
                            ? startTime + static_cast<double>(j)
                            : ivlIncrementAligned(&d.interval, startTime, static_cast<double>(j),
                                                  d.alignment, nullptr);
      }
      // Within the data, periods between demands show the base as their actual value; past it the
      // actual is missing.
      const bool inData = j < n;
      if (out->actual != nullptr)
        out->actual[j] =
            inData && k == covered - 1 ? plus(size, base) : (inData ? base : kRtMissing);
      if (out->predicted != nullptr) out->predicted[j] = plus(predicted, base);
      if (out->upper != nullptr) out->upper[j] = upper;
      if (out->lower != nullptr) out->lower[j] = lower;
      if (out->stdError != nullptr) out->stdError[j] = stdError;
      if (out->balanceToDataEnd != nullptr)
        out->balanceToDataEnd[j] = inData ? balance : kRtMissing;
      if (out->balance != nullptr) out->balance[j] = balance;
    }
  }
  out->count = static_cast<int32_t>(std::min<int64_t>(periods, INT32_MAX));
  return 0;
}

// With fit 8, holdout 2 and back 3, type 1 covers positions 1-9, type 2 covers 10-12, type 3
// covers 8-9, and any other type covers 1-7. Position 0 is left out of the spans that start in the
// fit.
int32_t idmFitStatisticsTable(IdmState* state, int32_t sizes, int32_t spanType,
                              FitStatistics* out) {
  if (state == nullptr || out == nullptr || state->demand == nullptr) return kIdmBadArgument;
  IdmState& s = *state;
  const int64_t f = s.fit, h = s.holdout, b = s.back;
  int64_t first = 1, count = f - 1;
  int32_t parameters = s.parameterCount;
  bool preceded = false;
  switch (spanType) {
    case 1:
      count = f + h - 1;
      break;
    case 2:
      first = f + h;
      count = b;
      parameters = 0;
      preceded = true;
      break;
    case 3:
      first = f;
      count = h;
      parameters = 0;
      preceded = true;
      break;
    default:
      break;
  }
  const IdmResults& r = s.results;
  const DemandSeries& d = *s.demand;
  const int64_t total = first + std::max<int64_t>(count, 0);
  std::vector<double> actual(std::max<int64_t>(total, 1), kRtMissing);
  std::vector<double> predicted(actual.size(), kRtMissing);
  for (int64_t i = 0; i < total && i <= s.demands; ++i) {
    if (sizes != 0) {
      const double size = d.sizes().values[i];
      actual[i] = size;
      // The residual is forecast minus actual, so adding it to the size restores the forecast:
      // size 5 with residual -1 gives 4.
      predicted[i] = rtIsMissing(size) || rtIsMissing(r.sizeResidual[i]) ? kRtMissing
                                                                         : size + r.sizeResidual[i];
    } else {
      actual[i] = r.actual[i];
      predicted[i] = r.predicted[i];
    }
  }
  // The arrays are filled from position 0, not from the start of the span, so that the actual
  // value just before a holdout or back span is at hand here.
  const double previous = preceded && first >= 1 ? actual[first - 1] : kRtMissing;
  std::vector<double> work(2 * static_cast<size_t>(std::max<int64_t>(count, 1)));
  // An empty span skips the calculation and takes the failure path below.
  const int32_t status = count < 1 ? -3
                                   : moFitStatistics(work.data(), previous, actual.data() + first,
                                                     predicted.data() + first,
                                                     static_cast<int32_t>(count), parameters, out);
  if (out->nobs < 0) out->nobs = 0;
  if (status != 0) {
    const int32_t failure = spanType == 2 ? kIdmBackStatisticsFailed : kIdmStatisticsFailed;
    s.lastStatus = failure;
    return failure;
  }
  return 0;
}
