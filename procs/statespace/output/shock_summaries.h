// The Diagnostics group's summaries of the points where the model was hit hardest: the largest
// additive outliers of the responses and the largest shocks to the whole state vector, each
// judged by its chi-square statistic. One writer serves both run paths: each path hands it the
// BY group's statistics as plain arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/output/chi_square_levels.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/time_column.h"

namespace ssm {

// min(ceil(count / 100 * percent), maxRows), the ceiling truncated to an integer.
int32_t sspSummaryRowBound(int64_t count, double percent, int32_t maxRows);

// The significance level, row limit and row percentage of one summary.
struct SspSummaryLimits {
  double alpha = 0.01;
  int32_t maxNum = 5;
  double maxPct = 1.0;
};

// What the two summaries read of a BY group. Response values lie row by row, `responseCount`
// per observation row (value i of row r at r * responseCount + i); the values of time point t
// start at valueOffsets[t] (timeCount + 1 entries), its first observation row is
// firstRowOfTime[t] (null: t).
struct SspShockSummaryInput {
  void* manager = nullptr;
  int32_t timeCount = 0;
  int64_t rowCount = 0;
  int32_t responseCount = 0;
  int32_t stateDim = 0;
  const int64_t* valueOffsets = nullptr;
  const int32_t* firstRowOfTime = nullptr;
  const double* shockChiSq = nullptr;  // at the first value of each time point
  const double* aoEstimate = nullptr;  // per response value
  const double* aoVariance = nullptr;
  std::vector<std::string> responseNames;  // one per response
  int32_t nameWidth = 1;
  SspTimeColumnSpec time;
  SspSummaryLimits shock, outlier;
  int32_t peaks = 0;  // the shock summary lists one time point per run of significant ones
};

// The shock candidates: entry 0 is (0, row 0); entry j >= 1 holds the statistic of time point
// j - 1 (0 when it is not a finite number above 0), reported at the first row of time point j.
std::vector<SspRankedValue> sspShockCandidates(const SspShockSummaryInput& input);

// "AOSummary": the largest e^2 / v of the additive-outlier estimates e with variances v,
// significant at the outlier level; each listed row is one response at one observation row.
void sspWriteAoSummary(const SspShockSummaryInput& input);
// "MaximalShockSummary": the largest state-shock statistics (chi-square with the state
// dimension as degrees of freedom), significant at the shock level; with `peaks` one per run
// of significant time points.
void sspWriteMaxShockSummary(const SspShockSummaryInput& input);

// The limits of both summaries from the step's OUTPUT statement (both run paths): the shock
// summary takes the break level, row limit and percentage, the outlier summary its own.
void sspShockSummaryLimits(const SspContext& context, SspShockSummaryInput& input);

// The main path's BY group as the writers' input.
SspShockSummaryInput sspShockSummaryInput(const SspContext& context);

// The summaries of both run paths, written after the smoothing pass; nothing under the no-print
// option.
void sspTabAoSummary(SspContext& context, const SspShockSummaryInput& input);
void sspTabMaxShockSummary(SspContext& context, const SspShockSummaryInput& input);

}  // namespace ssm
