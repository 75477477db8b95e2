// Chi-square tail, quantile and candidate orderings of the shock and outlier summaries.
#include "procs/statespace/output/chi_square_levels.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/peak_search.h"

namespace ssm {

double sspChiSqPValue(double x, int32_t dof) {
  // This test comes first because a NaN would fail x <= 0 and reach the tail function.
  if (sspOutNotFinite(x) || dof < 1) return sspOutMissing();
  // A chi-square variable is never negative, so the whole distribution lies above such an x.
  if (x <= 0) return 1.0;
  return ivlChiSquareUpperTail(x, dof);
}

int32_t sspChiSquareCritical(double alpha, double df, double* critical) {
  // The negated form also rejects a NaN alpha, which fails both comparisons. An alpha of 0.05 asks
  // for the 0.95 quantile.
  if (!(alpha > 0 && alpha < 1)) return 1;
  return ivlChiSquareQuantile(1 - alpha, df, critical);
}

void sspSortDescending(std::vector<SspRankedValue>& values) {
  // The comparison must stay strict, and NaN values must be kept out, or the sort has no valid
  // ordering.
  std::stable_sort(values.begin(), values.end(),
                   [](const SspRankedValue& a, const SspRankedValue& b) { return a.value > b.value; });
}

std::vector<SspRankedValue> sspRankLargest(const std::vector<SspRankedValue>& values,
                                           double critical) {
  const int32_t n = static_cast<int32_t>(values.size());
  // The output arrays are as long as the input because the number of runs cannot exceed the number
  // of entries.
  std::vector<int32_t> rows(values.size()), peakRows(values.size());
  std::vector<double> keys(values.size()), peakKeys(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    rows[i] = values[i].row;
    keys[i] = values[i].value;
  }
  // Calls the array overload from the peak search, not this function again.
  const int32_t count = sspRankLargest(rows.data(), keys.data(), n, critical, peakRows.data(),
                                       peakKeys.data(), nullptr);
  std::vector<SspRankedValue> kept(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) kept[i] = {peakKeys[i], peakRows[i]};
  return kept;
}

}  // namespace ssm
