// Column statistics of the quantile service `vxrowan`: the mean, standard deviation and
// quantiles of one column's non-missing values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host::quantiles {

// Linear interpolation between order statistics at h = (n - 1) p of `sorted` (ascending,
// non-empty); p is clamped to [0, 1].
double linearQuantile(std::span<const double> sorted, double p);

// The non-missing values of column `column` of a row-major table, sorted ascending.
std::vector<double> sortedColumn(const double* values, int64_t rows, int32_t columns,
                                 int32_t column);

}  // namespace host::quantiles
