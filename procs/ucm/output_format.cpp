// Display rules of the procedure's tables and plots.
#include "procs/ucm/output_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ucm {

// Decides how numbers and confidence levels appear in the output. A column's finite absolute range
// is gathered first, and the decimals are then chosen from it. Both percentage texts share one
// rounding rule, so headers and plot labels agree, while the limit multiplier is built on its own,
// separately bounded level.
bool ucpIsNotFinite(double value) {
  return (std::bit_cast<uint64_t>(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

double ucpMissing() { return std::bit_cast<double>(0xFFFFD10000000000ull); }

void ucpAbsRange(const double* values, int64_t n, double* smallest, double* largest) {
  *smallest = kRtLargestDouble;
  *largest = kRtSmallestNormal;
  for (int64_t i = 0; i < n; ++i) {
    // A missing value or infinity would otherwise swamp the range and spoil the decimals of the
    // whole column.
    if (ucpIsNotFinite(values[i])) continue;
    const double a = std::fabs(values[i]);
    *smallest = std::min(*smallest, a);
    *largest = std::max(*largest, a);
  }
}

int32_t ucpDecimalsForRange(double smallest, double largest) {
  // The negated test also sends NaN bounds here, as well as a range with no finite entries, whose
  // smallest is the largest double. A single zero in the column is enough to give 84. A range of
  // 0.5 to 250 passes and gets 4 decimals.
  if (!(largest < 1e10 && smallest > 0.001)) return 84;
  if (largest >= 1e9) return 0;
  if (largest >= 1e8) return 1;
  if (largest >= 1e7) return 2;
  if (largest >= 1e6) return 3;
  if (largest >= 10) return 4;
  if (largest >= 0.1) return 5;
  if (largest >= 0.01) return 6;
  if (largest >= 0.001) return 7;
  return 84;
}

namespace {
int32_t confidencePercent(double alpha) {
  const double x = std::clamp(alpha, 0.01, 0.99);
  // The addend just below one half rounds exact halves down: 0.025 gives floor(2.9999999999) = 2,
  // hence 98, and 0.05 gives 95. The clamp keeps the result within 1 to 99.
  return 100 - static_cast<int32_t>(std::floor(100 * x + 0.4999999999));
}
}  // namespace

std::string ucpConfidenceText(double alpha) {
  const int32_t p = confidencePercent(alpha);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, p >= 10 ? "%2i" : " %1i", p);
  return buffer;
}

int32_t ucpFormatConfidenceLabel(char* out, double alpha, const char* text, int32_t length) {
  const int32_t p = confidencePercent(alpha);
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%i", p);
  int32_t k = 0;
  std::memcpy(out, digits, static_cast<size_t>(n));
  k += n;
  out[k++] = '%';
  out[k++] = ' ';
  if (text != nullptr && length >= 1) {
    std::memcpy(out + k, text, static_cast<size_t>(length));
    k += length;
  }
  // No terminating null is written, so callers must use this length. The buffer needs room for
  // `length` plus up to four characters.
  return k;
}

double ucpLimitLevel(double alpha) {
  // Written negated so that NaN also becomes 0.05. A level of 0 becomes 0.05 too, but 5e-7 passes
  // and is then raised to 1e-6.
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  return std::clamp(alpha, 1e-6, 0.999999);
}

double ucpLimitMultiplier(double alpha) { return esmNormalQuantile(1 - ucpLimitLevel(alpha) / 2); }

}  // namespace ucm
