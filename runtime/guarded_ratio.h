// The guarded ratio of the statistical code: a / b is formed only where the quotient stays below
// the overflow guard kRtSqrtLargestRounded, and an overflowing one becomes the special missing
// value .I (plus infinity) or .M (minus infinity). The engines' and the statistics of fit's own
// guarded ratios are written over the same test and differ from rtGuardedRatio only where each
// says so.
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
