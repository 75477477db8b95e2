// Chi-square tail, quantile and candidate orderings of the shock and outlier summaries.
#include "procs/statespace/ssm_chi_square.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "procs/statespace/ssm_out_conventions.h"

namespace ssm {

double sspChiSqPValue(double x, int32_t dof) {
  if (sspOutNotFinite(x) || dof < 1) return sspOutMissing();
  if (x <= 0) return 1.0;
  return ivlChiSquareUpperTail(x, dof);
}

int32_t sspChiSquareQuantile(double p, int32_t dof, double* quantile) {
  if (!(p > 0 && p < 1) || dof < 1) return 1;
  // The upper tail falls monotonically: bracket the quantile, then bisect on it.
  const double tail = 1.0 - p;
  double low = 0.0, high = std::max(1.0, double(dof));
  while (ivlChiSquareUpperTail(high, dof) > tail) {
    low = high;
    high *= 2;
    if (high > 1e300) return 1;
  }
  for (int32_t i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
    const double mid = 0.5 * (low + high);
    (ivlChiSquareUpperTail(mid, dof) > tail ? low : high) = mid;
  }
  *quantile = 0.5 * (low + high);
  return 0;
}

void sspSortDescending(std::vector<SspRankedValue>& values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const SspRankedValue& a, const SspRankedValue& b) { return a.value > b.value; });
}

std::vector<SspRankedValue> sspRankLargest(const std::vector<SspRankedValue>& values,
                                           double critical) {
  std::vector<SspRankedValue> kept;
  bool inRun = false;
  for (const SspRankedValue& v : values) {
    const bool above = !sspOutNotFinite(v.value) && v.value > critical;
    if (!above) {
      inRun = false;
      continue;
    }
    if (!inRun)
      kept.push_back(v);
    else if (v.value > kept.back().value)
      kept.back() = v;
    inRun = true;
  }
  sspSortDescending(kept);
  return kept;
}

}  // namespace ssm
