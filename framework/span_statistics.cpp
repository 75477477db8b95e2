// The statistics of fit of a model object over a span of its positions.
#include "framework/span_statistics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The actual and predicted values of the span, cut to the result's positions.
struct SpanValues {
  std::vector<double> actual;
  const double* predicted = nullptr;
  int32_t count = 0;
};

// Clamps the span to [0, resultLength] and lines both series up so that index j means object
// position start + j in each. With start 90, count 20 and resultLength 100 the span becomes 90 to
// 100, so count is 10. `predicted` must not be null, since it is advanced to the start; the actual
// values are copied.
SpanValues valuesOf(const MoDataSlot& actual, const double* predicted, int64_t resultLength,
                    const MoStatisticSpan& span) {
  SpanValues values;
  const int64_t start = std::clamp<int64_t>(span.start, 0, resultLength);
  // The lower bound is the clamped start, so a negative count gives an empty span and not a
  // negative length.
  const int64_t end = std::clamp<int64_t>(span.start + span.count, start, resultLength);
  values.count = static_cast<int32_t>(std::min<int64_t>(end - start, INT32_MAX));
  values.predicted = predicted + start;
  values.actual.assign(static_cast<size_t>(values.count), kRtMissing);
  for (int32_t j = 0; j < values.count; ++j) {
    // Positions past the end of the actual data keep the missing value set above, so a forecast
    // horizon counts as missing actuals.
    if (start + j < actual.length) values.actual[static_cast<size_t>(j)] = actual.data[start + j];
  }
  return values;
}

}  // namespace

// Searches backwards from position - 1, or from the last stored value when `position` lies beyond
// the data. For values 5, missing, 7 and position 2 it skips the missing one and gives 5.
double moLastActualBefore(const MoDataSlot& actual, int64_t position) {
  for (int64_t t = std::min(position, actual.length) - 1; t >= 0; --t) {
    if (!rtIsMissing(actual.data[t])) return actual.data[t];
  }
  return kRtMissing;
}

void moSpanStatistic(const MoDataSlot& actual, const double* predicted, int64_t resultLength,
                     const MoStatisticSpan& span, int32_t code, double* out) {
  *out = kRtMissing;
  if (predicted == nullptr) return;
  const SpanValues values = valuesOf(actual, predicted, resultLength, span);
  if (values.count <= 0) return;
  std::vector<double> work(static_cast<size_t>(values.count));
  moFitStatistic(span.reference, values.actual.data(), values.predicted, values.count,
                 span.parameters, static_cast<FitStatisticCode>(code), work.data(), out);
}

void moSpanStatistics(const MoDataSlot& actual, const double* predicted, int64_t resultLength,
                      const MoStatisticSpan& span, FitStatistics* out) {
  // Without predictions the span is empty, yet moFitStatistics is still called, with count 0, and
  // is what fills `out`.
  const SpanValues values =
      predicted != nullptr ? valuesOf(actual, predicted, resultLength, span) : SpanValues{};
  // Two work values per position, where the single statistic takes one; the minimum of 1 keeps the
  // buffer non-empty for an empty span.
  std::vector<double> work(2 * static_cast<size_t>(std::max(values.count, 1)));
  moFitStatistics(work.data(), span.reference, values.actual.data(), values.predicted, values.count,
                  span.parameters, out);
}
