// Chi-square tail and quantile of the state space procedure's shock and outlier summaries, and
// the orderings of their candidate lists.
#pragma once

#include <cstdint>
#include <vector>

#include "interval/probability.h"

namespace ssm {

// P(chi-square(dof) > x), or missing for a statistic that is not a finite number or dof < 1.
double sspChiSqPValue(double x, int32_t dof);

// The p-quantile of chi-square(df) into *quantile: the interval library's ivlChiSquareQuantile
// (status 0, or 1 with *quantile untouched).
inline int32_t sspChiSquareQuantile(double p, double df, double* quantile) {
  return ivlChiSquareQuantile(p, df, quantile);
}

// The critical value that a chi-square(df) statistic must exceed at significance level alpha:
// 0 and the (1 - alpha)-quantile, or 1 (and *critical untouched) when alpha is not inside
// (0, 1) or the quantile fails. A caller that gets 1 has no critical value and reports no
// statistic as significant.
int32_t sspChiSquareCritical(double alpha, double df, double* critical);

// A statistic with the row at which it is reported.
struct SspRankedValue {
  double value;
  int32_t row;
};

// Sorted by value, largest first; equal values keep their order.
void sspSortDescending(std::vector<SspRankedValue>& values);

// Scans `values` in their order and keeps one entry per run of consecutive entries above
// `critical` (a missing value ends a run): the run's largest. The kept entries, largest first
// (the peak search of peak_search.h on the values' keys and rows).
std::vector<SspRankedValue> sspRankLargest(const std::vector<SspRankedValue>& values,
                                           double critical);

}  // namespace ssm
