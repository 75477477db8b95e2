// Column statistics of the quantile service: order statistics of one column and the linear
// interpolation quantile between them.
#include "host/sampler/column_quantiles.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"

namespace host::quantiles {

double linearQuantile(std::span<const double> sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * std::clamp(p, 0.0, 1.0);
  const auto low = static_cast<size_t>(std::floor(h));
  const size_t high = std::min(low + 1, sorted.size() - 1);
  return sorted[low] + (h - static_cast<double>(low)) * (sorted[high] - sorted[low]);
}

std::vector<double> sortedColumn(const double* values, int64_t rows, int32_t columns,
                                 int32_t column) {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) {
    const double v = values[r * columns + column];
    if (std::isfinite(v) && !rtIsMissing(v)) out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace host::quantiles
