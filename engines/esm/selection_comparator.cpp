// The selection-statistic comparator: the missing-value rules first (an information criterion
// that could not be computed for the best so far always gives way), then the direction in which
// the code's statistic improves.
#include "engines/esm/selection_comparator.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"

namespace {

enum class Direction { kSmaller, kLarger, kSmallerMagnitude, kUnknown };

Direction directionOf(int32_t code) {
  if ((code >= 1 && code <= 5) || (code >= 20 && code <= 23) || code == 30 || code == 31 ||
      code == 33) {
    return Direction::kSmaller;
  }
  if (code >= 10 && code <= 13) return Direction::kLarger;
  if (code == kEsmSelectMe) return Direction::kSmallerMagnitude;
  // The percent, symmetric, relative, predictive and scaled error families: 40-45 ... 80-85.
  if (code >= 40 && code <= 85 && code % 10 <= 5) return Direction::kSmaller;
  return Direction::kUnknown;
}

bool missingBestAlwaysLoses(int32_t code) {
  return code == kEsmSelectAic || code == kEsmSelectSbc || code == kEsmSelectAicc;
}

// Two values of a statistic closer than this share of their size are equal: the statistics of
// one model fitted along two paths (a constant mean as an ARIMA model and as a level with no
// variance) differ in their last bits, by 1e-15 of their size, and which bits those are depends
// on the data's units. A real difference between two models is many orders larger.
constexpr double kSameValue = 1e-12;

// Whether a is below b by more than their rounding.
bool clearlyBelow(double a, double b) {
  return b - a > kSameValue * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

int32_t esmBetterCandidate(double best, double candidate, int32_t code) {
  const bool bestMissing = rtIsMissing(best);
  const bool candidateMissing = rtIsMissing(candidate);
  if (bestMissing) {
    return candidateMissing && !missingBestAlwaysLoses(code) ? kEsmBothMissing : 1;
  }
  if (candidateMissing) return 0;
  switch (directionOf(code)) {
    case Direction::kSmaller:
      return clearlyBelow(candidate, best) ? 1 : 0;
    case Direction::kLarger:
      return clearlyBelow(best, candidate) ? 1 : 0;
    case Direction::kSmallerMagnitude:
      return clearlyBelow(std::fabs(candidate), std::fabs(best)) ? 1 : 0;
    case Direction::kUnknown:
    default:
      return kEsmUnknownSelectionCode;
  }
}

int32_t esmDefaultEncoding(const void* /*parser*/, const char16_t* /*text*/, int32_t /*length*/) {
  return 62;
}
