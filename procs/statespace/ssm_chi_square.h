// Chi-square tail and quantile of the state space procedure's shock and outlier summaries, and
// the orderings of their candidate lists.
#pragma once

#include <cstdint>
#include <vector>

namespace ssm {

// P(chi-square(dof) > x), or missing for a statistic that is not a finite number or dof < 1.
double sspChiSqPValue(double x, int32_t dof);

// The p-quantile of chi-square(dof) for 0 < p < 1 and dof >= 1: 0 and the quantile, else 1.
int32_t sspChiSquareQuantile(double p, int32_t dof, double* quantile);

// A statistic with the row at which it is reported.
struct SspRankedValue {
  double value;
  int32_t row;
};

// Sorted by value, largest first; equal values keep their order.
void sspSortDescending(std::vector<SspRankedValue>& values);

// Scans `values` in their order and keeps one entry per run of consecutive entries above
// `critical` (a missing value ends a run): the run's largest. The kept entries, largest first.
std::vector<SspRankedValue> sspRankLargest(const std::vector<SspRankedValue>& values,
                                           double critical);

}  // namespace ssm
