// The Diagnostics group's summaries of the points where the model was hit hardest: the largest
// additive outliers of the responses and the largest shocks to the whole state vector, each
// judged by its chi-square statistic.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/ssm_chi_square.h"
#include "procs/statespace/ssm_context.h"

namespace ssm {

// min(ceil(count / 100 * percent), maxRows), the ceiling truncated to an integer.
int32_t sspSummaryRowBound(int64_t count, double percent, int32_t maxRows);

// The shock candidates of the BY group: entry 0 is (0, row 0); entry j >= 1 holds the
// statistic of time point j - 1 (0 when it is not a finite number above 0), reported at the
// first row of time point j.
std::vector<SspRankedValue> sspShockCandidates(const SspContext& context);

// "AOSummary": the largest e^2 / v of the additive-outlier estimates e with variances v,
// significant at the OUTPUT statement's AO level. Written after the smoothing pass.
void sspTabAoSummary(SspContext& context);

// "MaximalShockSummary": the largest state-shock statistics (chi-square with the state
// dimension as degrees of freedom), significant at the maximal-shock level; with the
// peak-selection option one per run of significant time points.
void sspTabMaxShockSummary(SspContext& context);

}  // namespace ssm
