// Display rules shared by the procedure's tables and plots: widths of integer columns, the
// decimals of a numeric column from the range of its values, the confidence percentage text of
// limit headers and plot labels, and the level and multiplier of confidence limits.
#pragma once

#include <cstdint>
#include <string>

#include "procs/common/digit_width.h"

namespace ucm {

// Digits of a count, at least 4 (shared with the other procedures).
using procs::ucpDigitWidth;

// Smallest and largest absolute value over the finite entries; with none they stay at the
// largest double and the smallest normal double.
void ucpAbsRange(const double* values, int64_t n, double* smallest, double* largest);

// Decimals (0 to 7) or the code 84 of a column whose absolute values run from `smallest` to
// `largest`.
int32_t ucpDecimalsForRange(double smallest, double largest);

// The two-character percentage text of a significance level: 100 - floor(100 x + 0.4999999999)
// with x the level clamped to [0.01, 0.99], as "%2i" (or " %1i" below 10).
std::string ucpConfidenceText(double alpha);

// "95% " followed by `text` (the digits without the blank below 10); the label's length.
int32_t ucpFormatConfidenceLabel(char* out, double alpha, const char* text, int32_t length);

// The level of confidence limits: alpha outside (1e-7, 0.9999999) becomes 0.05, then it is
// clamped into [1e-6, 0.999999].
double ucpLimitLevel(double alpha);
// The multiplier z = Phi^-1(1 - c/2) of limits at the level c of ucpLimitLevel(alpha).
double ucpLimitMultiplier(double alpha);

// Whether the double's exponent bits are all ones (missing value, infinity, NaN).
bool ucpIsNotFinite(double value);

// The missing value the output writes.
double ucpMissing();

}  // namespace ucm
