// The guarded ratios of the statistical code: a / b is formed only where the quotient stays below
// the overflow guard kRtSqrtLargestRounded. An overflowing one becomes the special missing value
// .I (plus infinity) or .M (minus infinity) in rtGuardedRatio, or the guard with the quotient's
// sign in rtClampedRatio. Every library tests for overflow with rtRatioFits or rtRatioOverflows;
// the few that give their own result on overflow say why beside it.
#pragma once

#include <cmath>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

// The lettered missing values .I and .M, which stand for plus and minus infinity (the k-th
// letter has the code byte 0xBE - k; I is letter 8, M letter 12).
inline constexpr double kRtPlusInfinity = rtMissingWithCode(kRtMissingCodeLetterA - 8);
inline constexpr double kRtMinusInfinity = rtMissingWithCode(kRtMissingCodeLetterA - 12);

// True when a / b is formed as a plain quotient: |b| >= 1 or |a| < |b|·kRtSqrtLargestRounded.
// False when either operand is a NaN (a missing value among them).
inline bool rtRatioFits(double a, double b) {
  return std::fabs(b) >= 1.0 || std::fabs(a) < std::fabs(b) * kRtSqrtLargestRounded;
}

// True when a / b passes the guard: |b| < 1 and |a| >= |b|·kRtSqrtLargestRounded. The
// complement of rtRatioFits for numbers, but false when either operand is a NaN (a missing value
// among them), so that the plain quotient then carries the NaN on.
inline bool rtRatioOverflows(double a, double b) {
  return std::fabs(b) < 1.0 && std::fabs(a) >= std::fabs(b) * kRtSqrtLargestRounded;
}

// What a clamped quotient a / b that does not fit becomes: 0 when a = 0, otherwise the guard
// with the sign of the quotient (of a when b = 0). For callers that need a number, not a
// missing value.
inline double rtOverflowedRatio(double a, double b) {
  if (a == 0.0) return 0.0;
  const bool positive = b == 0.0 ? a > 0.0 : (a > 0.0) == (b > 0.0);
  return positive ? kRtSqrtLargestRounded : -kRtSqrtLargestRounded;
}

// a / b when rtRatioFits, otherwise rtOverflowedRatio (a NaN operand among them: the guard with
// the signs as they compare).
inline double rtClampedRatio(double a, double b) {
  return rtRatioFits(a, b) ? a / b : rtOverflowedRatio(a, b);
}

// a / b when rtRatioFits; a missing operand gives the ordinary missing value. Otherwise the
// quotient would overflow: .I when a and b have the same sign (a > 0 for b = 0), .M when the
// signs differ (a < 0 for b = 0), and the ordinary missing value for 0 / 0.
inline double rtGuardedRatio(double a, double b) {
  if (rtIsMissing(a) || rtIsMissing(b)) return kRtMissing;
  if (rtRatioFits(a, b)) return a / b;
  if (a == 0.0) return kRtMissing;  // b is 0 (or a NaN): |0| < |b|·guard failed
  if (b == 0.0) return a > 0.0 ? kRtPlusInfinity : kRtMinusInfinity;
  return (a > 0.0) == (b > 0.0) ? kRtPlusInfinity : kRtMinusInfinity;
}
