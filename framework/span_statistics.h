// Statistics of fit of a model object's predictions over a span of its positions: the actual
// values are the dependent's own data (so a holdout the fit did not see is measured too), the
// predicted values a result series of the object, both cut to the positions the result covers.
#pragma once

#include <cstdint>

#include "framework/fit_statistics.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"

// A span of object positions with its parameter count and benchmark value (missing: the
// one-step naive forecast).
struct MoStatisticSpan {
  int64_t start = 0;
  int64_t count = 0;
  int32_t parameters = 0;
  double reference = kRtMissing;
};

// The last present actual value before `position`, or missing.
double moLastActualBefore(const MoDataSlot& actual, int64_t position);

// One statistic chosen by its code over the span into *out; missing when the span holds no
// position below resultLength or the statistic cannot be computed.
void moSpanStatistic(const MoDataSlot& actual, const double* predicted, int64_t resultLength,
                     const MoStatisticSpan& span, int32_t code, double* out);

// The whole statistics-of-fit record over the span.
void moSpanStatistics(const MoDataSlot& actual, const double* predicted, int64_t resultLength,
                      const MoStatisticSpan& span, FitStatistics* out);
