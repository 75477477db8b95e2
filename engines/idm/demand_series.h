// The demand analysis of a series: the observations that differ from a base level become demand
// events, each with its size, the interval since the previous demand and the rate (size per
// period of that interval). A DemandSeries keeps them with their summaries by span, their
// transformed twins and per-season summaries; the intermittency test and the model object's
// prepare build one, and the fitting state (idm_state.h) smooths its component series.
#pragma once

#include <cstdint>
#include <vector>

#include "interval/time_interval.h"

// Statuses of the demand analysis.
enum : int32_t {
  kIdmDemandOk = 0,
  kIdmNoHoldoutDemand = 2,  // a holdout was asked for and it holds no demand
  kIdmNoBackDemand = 3,     // a back span was asked for and it holds no demand
  kIdmDemandNoMemory = -1,
  kIdmDemandNoSeason = -10,
  kIdmDemandBadTime = -11,      // time values missing or decreasing, or not alignable
  kIdmDemandNoValue = -20,      // nothing present in the analysed span (automatic base)
  kIdmDemandOverflow = -21,     // a value too large for the overflow guards
  kIdmDemandNone = -22,         // no observation differs from the base
  kIdmDemandAllInBack = -23,    // every demand lies in the back span
  kIdmDemandNotPositive = -24,  // a transform that needs positive values
  kIdmDemandTransform = -30,    // a requested transform could not be applied
  kIdmDemandBadArgument = -99,
};

// Span types: the fit span only, fit and holdout (all but the back span), the whole series.
enum : int32_t {
  kIdmSpanAll = 0,
  kIdmSpanFitHoldout = 1,
  kIdmSpanFit = 2,
};

// A summary of values; count 0 and every other field missing when empty.
struct ValueSummary {
  int64_t count = 0;
  double minimum, maximum, sum, mean, range, largestAbs;
  double stdDev;         // divisor count - 1; missing below 2 values, 0 for a variance <= 0
  double share;          // season tables: count over the demands of the span
  double seasonMeasure;  // season tables: share·mean (intervals, rates), mean - minimum (sizes)
};

// Component tags, and the positions of the six component series of a DemandSeries.
enum : int32_t { kIdmTagInterval = 0, kIdmTagSize = 1, kIdmTagRate = 2 };
enum : int32_t {
  kIdmIntervals = 0,
  kIdmIntervalsTransformed = 1,
  kIdmSizes = 2,
  kIdmSizesTransformed = 3,
  kIdmRates = 4,
  kIdmRatesTransformed = 5,
  kIdmComponentSeriesCount = 6,
};

struct ComponentSeries {
  std::vector<double> values;  // t + 1 elements: element t is the open interval of the end
  int32_t tag = 0;
  ValueSummary summary;
  std::vector<ValueSummary> seasons;  // season length entries when it exceeds 1
  int32_t transformCode = 0;          // transformed twins: the transform applied
  double transformParameter;          // the parameter used (the LOGIT scale for code 3)
};

struct DemandSeries {
  int32_t seasonLength = 0;
  int64_t n = 0;
  std::vector<double> demandTimeByObservation;  // n: the demand's aligned time, else missing
  std::vector<double> adjusted;                 // n: demand value, base elsewhere
  int64_t holdout = 0;
  int64_t back = 0;
  double base;
  int64_t firstObservationIndex = -1, lastObservationIndex = -1;
  double firstObservationTime, lastObservationTime;
  int64_t firstDemandIndex = -1, lastDemandIndex = -1;
  double firstDemandTime, lastDemandTime;
  double tolerance;       // an observation is a demand at this distance from the base
  double deviationGuard;  // 5.643803094122288e102 / n
  int64_t demands = 0;    // t
  int64_t fitDemands = 0, holdoutDemands = 0, backDemands = 0;
  std::vector<double> demandTimes;     // t + 1: element t is the end marker
  std::vector<int64_t> demandIndexes;  // t + 1
  std::vector<int32_t> demandSeasons;  // t + 1
  std::vector<double> work;            // scratch for order statistics
  ComponentSeries components[kIdmComponentSeriesCount];
  TimeInterval interval{};
  char16_t alignment = u'B';

  const ComponentSeries& intervals() const { return components[kIdmIntervals]; }
  const ComponentSeries& sizes() const { return components[kIdmSizes]; }
  const ComponentSeries& rates() const { return components[kIdmRates]; }
};

// A new record: 0, -99 (no out pointer), -10 (a negative season length with no interval, an
// interval without a cycle or a cycle shorter than 2) or -1. `interval` may be null (kind NONE).
int32_t idmDemandCreate(const TimeInterval* interval, char16_t alignment, int32_t seasonLength,
                        DemandSeries** out);
// Null-safe; clears the pointer.
void idmDemandFree(DemandSeries** record);

// Analyses n values (time values and season indexes optional) against `base` (missing: the
// automatic base). 0, 2, 3 or a negative status above.
int32_t idmDemandAnalyse(DemandSeries* record, int64_t n, const double* values, const double* times,
                         const int32_t* seasons, double base, int64_t holdout, int64_t back);

// The transformed twins of intervals, sizes and rates by code and parameter (0 none, 1 LOG,
// 2 SQRT, 3 LOGIT, 4 BOXCOX, 10 AUTO = LOG). 0, -99, -22 or -30 (a named transform failed; an
// AUTO request that cannot be honoured is left untransformed silently).
int32_t idmDemandTransform(DemandSeries* record, int32_t intervalCode, double intervalParameter,
                           int32_t sizeCode, double sizeParameter, int32_t rateCode,
                           double rateParameter);

// Per-season summaries of the first demands of the span: 0, -99 or -22.
int32_t idmDemandSeasonStats(DemandSeries* record, int32_t spanType, int32_t enable);

// The summary of values[0..count): 0, -22 (nothing present) or -99.
int32_t idmValueRange(const double* values, int64_t count, ValueSummary* out);

// The median inter-demand interval of the last 100 periods of the span (missing when there is
// no interval to measure): 0, -22 (no demands) or -99.
int32_t idmDemandMeasure(DemandSeries* record, int32_t spanType, double* out);

// An empty summary: count 0, every other field missing.
ValueSummary idmEmptySummary();
