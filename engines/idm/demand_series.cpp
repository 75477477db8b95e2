// The demand analysis: the automatic base, the screening and demand passes, intervals and rates,
// the span counts and summaries, the transformed twins, per-season summaries and the median
// inter-demand interval that the intermittency test measures.
#include "engines/idm/demand_series.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engines/arima/series_transform.h"
#include "framework/series_statistics.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/season_cycles.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Splits a series into demands, the observations that differ from a base value, and describes each
// by the interval before it, its size and its rate. idmDemandCreate makes the record and
// idmDemandAnalyse fills it; the transform, season and median calls then read its demand arrays
// and span counts, so they need an analysis first. Season statistics of the transformed twins also
// need the transform call before them. The work array is scratch space shared by several of these
// steps and nothing here takes a lock, so calls on one record must not overlap.
constexpr double kDeviationGuard = 5.643803094122288e102;  // deviations above guard / n overflow
constexpr double kDemandFloor = kRtHalfEpsilonRounded;     // smallest demand distance
constexpr double kBaseTolerance = 1e-12;                   // relative tolerances of the base
constexpr int64_t kMeasurePeriods = 100;                   // the median looks this far back

bool hasInterval(const DemandSeries& d) { return d.interval.kind != kIvlNone; }

// The median of values[0..k) (k >= 1) by order-statistic selection: the middle order statistic
// for odd k, the mean of the two middle ones for even k. The values are reordered.
double medianOf(double* values, int64_t k) {
  const auto count = static_cast<int32_t>(k);
  double out = kRtMissing;
  double next = kRtMissing;
  if (k % 2 == 1) {
    // Ranks count from 0: for k = 5 the rank is 2, the third smallest value.
    const double rank = static_cast<double>(k / 2);
    moSelectOrderStatistic(count, values, 1, &rank, &out, nullptr);
    return out;
  }
  // For the values 1, 3, 5, 9 the rank is 1, which selects 3, and next receives 5, so the median
  // is 4.
  const double rank = static_cast<double>(k / 2 - 1);
  moSelectOrderStatistic(count, values, 1, &rank, &out, &next);
  return (out + next) / 2.0;
}

// The automatic base of the first N = n - back observations: 0, the minimum, the maximum or
// the median, whichever the values cluster at. 0 or a negative status.
int32_t automaticBase(DemandSeries& d, const double* values, int64_t n, int64_t back,
                      double* base) {
  const int64_t span = n - back;
  // Reached when the back span covers the whole series, which idmDemandAnalyse allows.
  if (span < 1) return kIdmDemandBadArgument;
  // The adjusted array serves as scratch here and must already hold span elements;
  // idmDemandAnalyse sizes it first and clears it before the demand pass.
  double* kept = d.adjusted.data();
  int64_t k = 0;
  for (int64_t i = 0; i < span; ++i) {
    if (rtIsMissing(values[i])) continue;
    // With each value bounded this way, the sum of squares over the span stays within the square
    // of the limit divided by span, so the deviation computed below cannot overflow.
    if (std::fabs(values[i]) > kRtSqrtLargestRounded / static_cast<double>(span))
      return kIdmDemandOverflow;
    kept[k++] = values[i];
  }
  if (k < 1) return kIdmDemandNoValue;
  const int64_t missing = span - k;
  ValueSummary summary;
  idmValueRange(kept, k, &summary);
  *base = 0.0;
  const double sd = rtIsMissing(summary.stdDev) ? 0.0 : summary.stdDev;
  if (k < 2 || !(summary.largestAbs > kBaseTolerance * sd)) return 0;
  // In a constant series the deviation is 0, so eps is 0, the strict comparisons below count
  // nothing and the base stays 0. A constant non-zero series is therefore all demand.
  const double eps = kBaseTolerance * sd;
  // The median selection reorders its input, so it gets a copy.
  std::copy_n(kept, k, d.work.data());
  const double median = medianOf(d.work.data(), k);
  int64_t nearMin = 0, nearMax = 0, nearMedian = 0;
  // When the median coincides with the minimum or maximum it is not counted as a cluster of its
  // own; otherwise equal counts would defeat the strict comparisons below. For 2, 2, 2, 2, 5, 7
  // the median is 2, nearMin is 4, nearMax is 1 and nearMedian 0, so the base is 2.
  const bool medianInside = median - summary.minimum >= eps && summary.maximum - median >= eps;
  for (int64_t i = 0; i < k; ++i) {
    if (kept[i] - summary.minimum < eps) ++nearMin;
    if (summary.maximum - kept[i] < eps) ++nearMax;
    if (medianInside && std::fabs(kept[i] - median) < eps) ++nearMedian;
  }
  // Below six observations the base is 0 whatever the counts say.
  if (span < 6) return 0;
  // Missing values that outnumber every cluster are taken as the periods without demand, which
  // leaves the base at 0.
  if (missing > nearMin && missing > nearMax && missing > nearMedian && span > missing) return 0;
  // A cluster must win outright and leave at least one present value outside it, since otherwise
  // no demand would remain. A tie, such as three values at each end, keeps 0.
  if (nearMin > nearMedian && nearMin > nearMax && span > nearMin + missing) {
    *base = summary.minimum;
  } else if (nearMax > nearMin && nearMax > nearMedian && span > nearMax + missing) {
    *base = summary.maximum;
  } else if (nearMedian > nearMin && nearMedian > nearMax && span > nearMedian + missing) {
    *base = median;
  }
  return 0;
}

void resizeObservations(DemandSeries& d, int64_t n) {
  // The arrays only grow. A shorter series reuses the longer arrays, so their size says nothing
  // about the current n; use d.n for that.
  if (static_cast<int64_t>(d.adjusted.size()) >= n + 1) return;
  d.adjusted.assign(n + 1, kRtMissing);
  d.demandTimeByObservation.assign(n + 1, kRtMissing);
  d.work.assign(n + 1, kRtMissing);
}

// The extra element at index t holds the open interval after the last demand. The count passed in
// is the number of candidates, an upper limit on the demands, because merging and the wider
// tolerance can only reduce it.
void resizeDemands(DemandSeries& d, int64_t t) {
  if (static_cast<int64_t>(d.demandTimes.size()) >= t + 1) return;
  d.demandTimes.assign(t + 1, kRtMissing);
  d.demandIndexes.assign(t + 1, 0);
  d.demandSeasons.assign(t + 1, 0);
  for (ComponentSeries& c : d.components) c.values.assign(t + 1, kRtMissing);
}

// Resets every array and summary (over the current lengths) and the markers.
void clearDemands(DemandSeries& d) {
  std::fill(d.adjusted.begin(), d.adjusted.end(), kRtMissing);
  std::fill(d.demandTimeByObservation.begin(), d.demandTimeByObservation.end(), kRtMissing);
  std::fill(d.work.begin(), d.work.end(), kRtMissing);
  std::fill(d.demandTimes.begin(), d.demandTimes.end(), kRtMissing);
  std::fill(d.demandIndexes.begin(), d.demandIndexes.end(), 0);
  std::fill(d.demandSeasons.begin(), d.demandSeasons.end(), 0);
  for (ComponentSeries& c : d.components) {
    std::fill(c.values.begin(), c.values.end(), kRtMissing);
    c.summary = idmEmptySummary();
    std::fill(c.seasons.begin(), c.seasons.end(), idmEmptySummary());
  }
  // This is a placeholder; the analysis sets the real tolerance and guard after the clearing.
  d.tolerance = kBaseTolerance;
  d.deviationGuard = kRtMissing;
  d.firstObservationIndex = d.lastObservationIndex = -1;
  d.firstDemandIndex = d.lastDemandIndex = -1;
  d.firstObservationTime = d.lastObservationTime = kRtMissing;
  d.firstDemandTime = d.lastDemandTime = kRtMissing;
  d.demands = d.fitDemands = d.holdoutDemands = d.backDemands = 0;
}

// The aligned time of an observation: the start of its period (the record's alignment) when
// the series has an interval, else the time itself.
double alignedTime(const DemandSeries& d, double time) {
  if (!hasInterval(d)) return time;
  return ivlIncrementAligned(&d.interval, time, 0, d.alignment, nullptr);
}

// The demand pass: demand positions (provisionally in the interval values), sizes and the
// adjusted series. 0 or -11 (a time value could not be aligned).
int32_t demandPass(DemandSeries& d, int64_t n, const double* values, const double* times,
                   const int32_t* seasons) {
  ComponentSeries& positions = d.components[kIdmIntervals];
  ComponentSeries& sizes = d.components[kIdmSizes];
  int32_t status = 0;
  int64_t t = 0;
  for (int64_t k = 0; k < n; ++k) {
    double time = kRtMissing;
    if (times != nullptr) {
      time = alignedTime(d, times[k]);
      // The pass goes on after a time that cannot be aligned, and the status makes the analysis
      // stop before any interval is computed.
      if (rtIsMissing(time)) status = kIdmDemandBadTime;
    }
    if (k == 0) {
      // Observations with a missing value count here too, so the first and last observation mark
      // the extent of the series and not of its data.
      d.firstObservationIndex = 0;
      d.firstObservationTime = time;
    }
    d.lastObservationIndex = k;
    d.lastObservationTime = time;
    const double value = values[k];
    // A missing value counts as a period without demand, not as a gap.
    if (rtIsMissing(value) || std::fabs(value - d.base) < d.tolerance) {
      d.adjusted[k] = d.base;
      continue;
    }
    const double size = value - d.base;
    // Aligned times that are equal follow one another because the screening has checked the order,
    // so comparing with the latest demand is enough. Two observations of 3 and 4 in one period
    // with base 0 become one demand of size 7, which keeps the index of the first.
    if (times != nullptr && t > 0 && !rtIsMissing(time) && time == d.demandTimes[t - 1]) {
      sizes.values[t - 1] += size;  // a second demand in the same period
      continue;
    }
    if (t == 0) {
      d.firstDemandIndex = k;
      d.firstDemandTime = time;
    }
    d.lastDemandIndex = k;
    d.lastDemandTime = time;
    d.demandIndexes[t] = k;
    d.adjusted[k] = size;
    sizes.values[t] = size;
    if (times == nullptr) {
      positions.values[t] = static_cast<double>(k);
    } else {
      d.demandTimes[t] = time;
      positions.values[t] = time;
      d.demandTimeByObservation[k] = time;
      if (d.seasonLength > 1) {
        int32_t index = 0;
        if (seasons != nullptr) {
          // The caller's season indexes run by observation, so they are read at k, while the
          // result is stored by demand at t.
          index = seasons[k];
        } else {
          int32_t length = d.seasonLength;
          // If the season cannot be worked out, the demand is put into season 0.
          if (ivlSeasonIndexes(&d.interval, time, 0, 1, &index, &length) != 0) index = 0;
        }
        d.demandSeasons[t] = index;
      }
    }
    ++t;
  }
  d.demands = t;
  return status;
}

// Intervals between the demand positions and the rates, with the open interval at the end.
void intervalsAndRates(DemandSeries& d, bool timed) {
  // At least one demand is required, since p[t - 1] is read below; the analysis returns earlier
  // when there is none.
  const int64_t t = d.demands;
  double* interval = d.components[kIdmIntervals].values.data();
  const double* size = d.components[kIdmSizes].values.data();
  double* rate = d.components[kIdmRates].values.data();
  // The interval array still holds the demand positions from the pass and is overwritten below, so
  // the positions are copied out first.
  std::vector<double> p(interval, interval + t);
  if (timed && hasInterval(d)) {
    d.demandTimes[t] = ivlIncrementAligned(&d.interval, d.lastObservationTime, 1, u'B', nullptr);
    // The open interval counts the periods from the last demand to the end of the series, with 1
    // added so that it stays at least 1 when the last observation is itself a demand.
    interval[t] = ivlCountIntervals(&d.interval, p[t - 1], d.lastObservationTime) + 1.0;
    for (int64_t i = t - 1; i >= 1; --i)
      interval[i] = ivlCountIntervals(&d.interval, p[i - 1], p[i]);
    interval[0] = ivlCountIntervals(&d.interval, d.firstObservationTime, p[0]) + 1.0;
  } else {
    const double last = timed ? d.lastObservationTime : static_cast<double>(d.lastObservationIndex);
    const double first =
        timed ? d.firstObservationTime : static_cast<double>(d.firstObservationIndex);
    d.demandTimes[t] = last;
    // For the values 0, 0, 5, 0, 3, 0 without times and with base 0, the demands lie at 2 and 4.
    // The open interval is 5 - 4 + 1 = 2, interval[1] is 4 - 2 = 2 and interval[0] is 2 - 0 + 1 =
    // 3; the rates are 5 / 3 and 3 / 2.
    interval[t] = (last - p[t - 1]) + 1.0;
    for (int64_t i = t - 1; i >= 1; --i) interval[i] = p[i] - p[i - 1];
    interval[0] = (p[0] - first) + 1.0;
  }
  // The open interval has no demand at its end, hence no size to divide.
  rate[t] = kRtMissing;
  for (int64_t i = 0; i < t; ++i) {
    rate[i] = rtIsMissing(interval[i]) || interval[i] == 0.0 ? kRtMissing : size[i] / interval[i];
  }
}

void countSpans(DemandSeries& d) {
  // Demand indexes increase, so walking back from the last demand peels off the back span and then
  // the holdout. With n = 20, back 3, holdout 5 and demands at 2, 6, 13, 16, 18, the limits are 17
  // and 12: one back demand, two in the holdout and two in the fit span.
  const int64_t t = d.demands;
  int64_t i = t - 1;
  if (d.back > 0) {
    while (i >= 0 && d.demandIndexes[i] >= d.n - d.back) --i;
  }
  d.backDemands = t - 1 - i;
  const int64_t afterBack = i;
  if (d.holdout > 0) {
    while (i >= 0 && d.demandIndexes[i] >= d.n - d.holdout - d.back) --i;
  }
  d.holdoutDemands = afterBack - i;
  d.fitDemands = t - d.backDemands - d.holdoutDemands;
}

// Summaries of a component over `used` demands: intervals and rates from element 1.
void summarise(ComponentSeries& c, int64_t used) {
  // The leading interval runs from the start of the series and not from a demand, so it and its
  // rate are left out. With a single demand the interval and rate summaries stay empty, while the
  // size summary has one value.
  const int64_t first = c.tag == kIdmTagSize ? 0 : 1;
  c.summary = idmEmptySummary();
  if (used - first > 0) idmValueRange(c.values.data() + first, used - first, &c.summary);
}

}  // namespace

ValueSummary idmEmptySummary() {
  ValueSummary s;
  s.count = 0;
  s.minimum = s.maximum = s.sum = s.mean = s.range = s.largestAbs = kRtMissing;
  s.stdDev = s.share = s.seasonMeasure = kRtMissing;
  return s;
}

// Missing values are skipped, and the deviation uses a second pass around the mean. Share and
// seasonMeasure are left missing because they depend on the other seasons; idmDemandSeasonStats
// sets them afterwards.
int32_t idmValueRange(const double* values, int64_t count, ValueSummary* out) {
  if (values == nullptr || count < 0 || out == nullptr) return kIdmDemandBadArgument;
  ValueSummary s = idmEmptySummary();
  double sum = 0.0;
  double lo = 0.0, hi = 0.0;
  int64_t k = 0;
  for (int64_t i = 0; i < count; ++i) {
    const double v = values[i];
    if (rtIsMissing(v)) continue;
    // The first present value replaces the starting zeros, so a series of only positive values
    // does not get a minimum of 0.
    lo = k == 0 ? v : std::min(lo, v);
    hi = k == 0 ? v : std::max(hi, v);
    sum += v;
    ++k;
  }
  // Without a present value the caller still gets a valid empty summary along with the status.
  if (k == 0) {
    *out = s;
    return kIdmDemandNone;
  }
  s.count = k;
  s.minimum = lo;
  s.maximum = hi;
  s.sum = sum;
  s.mean = sum / static_cast<double>(k);
  s.range = hi - lo;
  s.largestAbs = std::max(std::fabs(lo), std::fabs(hi));
  // A single value has no deviation, so stdDev stays missing; automaticBase reads that as 0. For
  // 2, 4, 6 the squares add up to 8, the variance is 8 / 2 = 4 and the deviation 2.
  if (k >= 2) {
    double squares = 0.0;
    for (int64_t i = 0; i < count; ++i) {
      if (!rtIsMissing(values[i])) squares += (values[i] - s.mean) * (values[i] - s.mean);
    }
    const double variance = squares / static_cast<double>(k - 1);
    s.stdDev = variance > 0.0 ? std::sqrt(variance) : 0.0;
  }
  *out = s;
  return 0;
}

int32_t idmDemandCreate(const TimeInterval* interval, char16_t alignment, int32_t seasonLength,
                        DemandSeries** out) {
  if (out == nullptr) return kIdmDemandBadArgument;
  *out = nullptr;
  // A negative length asks for the season cycle of the interval, which must exist and have at
  // least two seasons. Lengths 0 and 1 are kept and mean no per-season summaries.
  if (seasonLength < 0) {
    TimeInterval cycle{};
    int32_t length = 0;
    if (interval == nullptr || ivlSeasonCycle(interval, 0.0, &cycle, &length) != 0 || length < 2) {
      return kIdmDemandNoSeason;
    }
    seasonLength = length;
  }
  auto* d = new (std::nothrow) DemandSeries;
  if (d == nullptr) return kIdmDemandNoMemory;
  d->seasonLength = seasonLength;
  d->base = kRtMissing;
  // The order matches the component indexes, each plain series directly followed by its
  // transformed twin; idmDemandTransform relies on this when it adds 1 to reach the twin.
  const int32_t tags[kIdmComponentSeriesCount] = {kIdmTagInterval, kIdmTagInterval, kIdmTagSize,
                                                  kIdmTagSize,     kIdmTagRate,     kIdmTagRate};
  for (int32_t i = 0; i < kIdmComponentSeriesCount; ++i) {
    ComponentSeries& c = d->components[i];
    c.tag = tags[i];
    c.summary = idmEmptySummary();
    c.transformParameter = kRtMissing;
    if (seasonLength > 1) c.seasons.assign(seasonLength, idmEmptySummary());
  }
  if (interval != nullptr) d->interval = *interval;
  d->alignment = alignment;
  clearDemands(*d);
  *out = d;
  return 0;
}

// The caller's pointer is set to null after the delete, so a second call on it does nothing.
void idmDemandFree(DemandSeries** record) {
  if (record == nullptr) return;
  delete *record;
  *record = nullptr;
}

int32_t idmDemandAnalyse(DemandSeries* record, int64_t n, const double* values, const double* times,
                         const int32_t* seasons, double base, int64_t holdout, int64_t back) {
  // A back span beyond the series would leave a negative span: refused like any bad argument.
  if (record == nullptr || values == nullptr || n < 1 || holdout < 0 || back < 0 || back > n) {
    return kIdmDemandBadArgument;
  }
  DemandSeries& d = *record;
  try {
    // The sizing comes before the automatic base, which uses the adjusted and work arrays as
    // scratch.
    resizeObservations(d, n);
  } catch (const std::bad_alloc&) {
    return kIdmDemandNoMemory;
  }
  d.n = n;
  d.holdout = holdout;
  d.back = back;
  // A missing base asks for the automatic one; any other value is used as given.
  if (rtIsMissing(base)) {
    const int32_t status = automaticBase(d, values, n, back, &base);
    if (status != 0) return status;
  }
  d.base = base;
  const double guard = kDeviationGuard / static_cast<double>(n);
  // Screening: ordered time values, the overflow guard and the number of candidate demands.
  int64_t candidates = 0;
  double largest = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    if (times != nullptr) {
      // Equal times are accepted, as they may be several demands in one period; only a missing or
      // decreasing time is refused.
      if (rtIsMissing(times[k]) || (k > 0 && times[k] < times[k - 1])) return kIdmDemandBadTime;
    }
    if (rtIsMissing(values[k])) continue;
    const double deviation = std::fabs(values[k] - base);
    if (deviation > guard) return kIdmDemandOverflow;
    if (deviation >= kDemandFloor) {
      ++candidates;
      largest = std::max(largest, deviation);
    }
  }
  if (candidates == 0) return kIdmDemandNone;
  try {
    resizeDemands(d, candidates);
  } catch (const std::bad_alloc&) {
    return kIdmDemandNoMemory;
  }
  // The clearing must come after the automatic base, whose scratch values it wipes, and before the
  // tolerance and guard are set, because it resets both.
  clearDemands(d);
  // The tolerance grows with the largest deviation: for 5e6 it is 5e-6. A candidate counted above
  // can thus still fall below it and not become a demand.
  d.tolerance = std::max(kDemandFloor, kBaseTolerance * largest);
  d.deviationGuard = guard;
  const int32_t passStatus = demandPass(d, n, values, times, seasons);
  if (passStatus != 0) return passStatus;
  if (d.demands < 1) return kIdmDemandNone;
  intervalsAndRates(d, times != nullptr);
  countSpans(d);
  // Demands in the back span keep their intervals, sizes and rates but do not enter the summaries.
  const int64_t used = d.demands - d.backDemands;
  if (used < 1) return kIdmDemandAllInBack;
  for (int32_t i : {kIdmIntervals, kIdmSizes, kIdmRates}) summarise(d.components[i], used);
  // All results are in place by now, so these two statuses only tell that a requested span holds
  // no demand. When both apply, the holdout is reported.
  if (holdout >= 1 && d.holdoutDemands == 0) return kIdmNoHoldoutDemand;
  if (back >= 1 && d.backDemands == 0) return kIdmNoBackDemand;
  return 0;
}

int32_t idmDemandTransform(DemandSeries* record, int32_t intervalCode, double intervalParameter,
                           int32_t sizeCode, double sizeParameter, int32_t rateCode,
                           double rateParameter) {
  if (record == nullptr) return kIdmDemandBadArgument;
  DemandSeries& d = *record;
  const int64_t t = d.demands;
  if (t <= 0) return kIdmDemandNone;
  struct Request {
    int32_t plain;
    int32_t code;
    double parameter;
  };
  const Request requests[] = {{kIdmIntervals, intervalCode, intervalParameter},
                              {kIdmSizes, sizeCode, sizeParameter},
                              {kIdmRates, rateCode, rateParameter}};
  bool failed = false;
  for (const Request& r : requests) {
    const ComponentSeries& plain = d.components[r.plain];
    ComponentSeries& twin = d.components[r.plain + 1];
    // The twin is reset before the request is examined, so a skipped or failed transform leaves
    // code 0, which idmDemandSeasonStats takes as no twin.
    twin.transformCode = 0;
    twin.transformParameter = kRtMissing;
    twin.summary = idmEmptySummary();
    if (r.code == 0) continue;
    if (plain.tag == kIdmTagSize && plain.summary.count == 0) continue;
    // With a single demand the interval and rate summaries are empty, so the leading element
    // decides whether the values are positive.
    const double minimum = plain.summary.count > 0 ? plain.summary.minimum : plain.values[0];
    const bool positive = !rtIsMissing(minimum) && minimum > 0.0;
    // The automatic choice is the log when the minimum is positive and no transform otherwise.
    const int32_t code = r.code == kArmTransformAuto ? kArmTransformLog : r.code;
    double parameter = r.parameter;
    bool ok = positive;
    if (ok && code == kArmTransformLogit)
      ok = armLogitScale(plain.values.data(), t, &parameter) == 0;
    if (ok)
      ok = armTransformSeries(plain.values.data(), t, code, parameter, twin.values.data()) >= 0;
    if (!ok) {
      // An automatic request that cannot be met just stays untransformed; an explicit one is
      // reported at the end, after the other components have been handled.
      if (r.code != kArmTransformAuto) failed = true;
      continue;
    }
    twin.values[t] = kRtMissing;
    twin.transformCode = code;
    twin.transformParameter = parameter;
    // Fit and holdout demands together are the same count that the analysis summarised, so a
    // twin's summary compares with its plain series.
    summarise(twin, d.fitDemands + d.holdoutDemands);
  }
  return failed ? kIdmDemandTransform : 0;
}

int32_t idmDemandSeasonStats(DemandSeries* record, int32_t spanType, int32_t enable) {
  if (record == nullptr) return kIdmDemandBadArgument;
  DemandSeries& d = *record;
  // Demands are stored in time order, fit first, then holdout, then back, so each span choice is a
  // prefix of the arrays and m is its length.
  const int64_t m = spanType == kIdmSpanFit          ? d.fitDemands
                    : spanType == kIdmSpanFitHoldout ? d.fitDemands + d.holdoutDemands
                                                     : d.demands;
  if (m <= 0 || d.seasonLength <= 0) {
    for (ComponentSeries& c : d.components) {
      std::fill(c.seasons.begin(), c.seasons.end(), idmEmptySummary());
    }
    return kIdmDemandNone;
  }
  // Switched off or without a season, the call succeeds and leaves the season summaries as they
  // are.
  if (d.seasonLength < 2 || enable == 0) return 0;
  for (ComponentSeries& c : d.components) {
    if (c.seasons.empty()) continue;
    const bool twin = &c - d.components == kIdmIntervalsTransformed ||
                      &c - d.components == kIdmSizesTransformed ||
                      &c - d.components == kIdmRatesTransformed;
    if (twin && c.transformCode == 0) continue;
    const int64_t first = c.tag == kIdmTagSize ? 0 : 1;
    for (int32_t s = 0; s < d.seasonLength; ++s) {
      int64_t gathered = 0;
      for (int64_t i = first; i < m; ++i) {
        if (d.demandSeasons[i] == s) d.work[gathered++] = c.values[i];
      }
      ValueSummary& entry = c.seasons[s];
      // This replaces the whole entry, so share and seasonMeasure must be set after it. A season
      // without values gets an empty summary, and the status is not needed.
      idmValueRange(d.work.data(), gathered, &entry);
      // The divisor is the number of demands in the span: 3 of 10 sizes give 0.3. For intervals
      // and rates the skipped first element still counts in it.
      entry.share = static_cast<double>(gathered) / static_cast<double>(m);
      if (!rtIsMissing(entry.mean)) {
        // A size season is measured by how far its mean lies above its minimum, an interval or
        // rate season by its mean weighted with its share: share 0.4 and mean 5 give 2.
        entry.seasonMeasure =
            c.tag == kIdmTagSize ? entry.mean - entry.minimum : entry.share * entry.mean;
      }
    }
  }
  return 0;
}

int32_t idmDemandMeasure(DemandSeries* record, int32_t spanType, double* out) {
  if (record == nullptr || out == nullptr) return kIdmDemandBadArgument;
  DemandSeries& d = *record;
  const int64_t t = d.demands;
  if (t <= 0) return kIdmDemandNone;
  int64_t span = d.n;
  int64_t m = t;
  if (spanType == kIdmSpanFitHoldout) {
    // The observation span and the demand count must shrink together, since the scans below use
    // both.
    span = d.n - d.back;
    m = d.fitDemands + d.holdoutDemands;
  } else if (spanType == kIdmSpanFit) {
    span = d.n - d.back - d.holdout;
    m = d.fitDemands;
  }
  const double* interval = d.intervals().values.data();
  int64_t first = 0;
  if (span >= 1) {
    // The first demand of the run whose period lies within the last 100 periods.
    first = m;
    // Adding the interval to the previous demand's index gives the position this demand reaches.
    // With span 250 the limit is 150: demands at 40, 149 and 160 without times reach 41, 149 and
    // 160, so measuring starts with the third and its interval of 11. When none qualifies, first
    // stays m and nothing is measured. A span of 100 or less admits all.
    for (int64_t i = 0; i < m; ++i) {
      const double reach =
          i == 0 ? std::trunc(interval[0])
                 : std::trunc(static_cast<double>(d.demandIndexes[i - 1]) + interval[i]);
      if (reach >= static_cast<double>(span - kMeasurePeriods) && d.demandIndexes[i] < span) {
        first = i;
        break;
      }
    }
  }
  if (first == 0) first = 1;  // the leading interval is never measured
  // The result is missing, with status 0, when no interval is left to measure, as with a single
  // demand.
  int64_t count = 0;
  for (int64_t i = first; i < m; ++i) {
    if (span >= 1 && d.demandIndexes[i] >= span) break;
    if (!rtIsMissing(interval[i])) d.work[count++] = interval[i];
  }
  *out = count > 0 ? medianOf(d.work.data(), count) : kRtMissing;
  return 0;
}
