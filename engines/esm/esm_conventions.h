// Numeric conventions of the exponential smoothing library: the limits every recursion checks,
// the special missing values that stand for plus and minus infinity, the guarded quotient and
// the per-observation missing flag test. Header-only; used by every smoothing routine.
#pragma once

#include <cstdint>

#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

// About the square root of the largest double: largest one-step error or derivative state, and
// the limit of the guarded quotient.
inline constexpr double kEsmHuge = kRtSqrtLargestRounded;
// HUGE / 100: largest magnitude a level, trend or season state (and a weight) may have.
inline constexpr double kEsmStateLimit = kRtSqrtLargestHundredth;
// About the square root of the smallest normal double: smallest usable weight and variance.
inline constexpr double kEsmTiny = kRtSqrtSmallestRounded;
// Relative tolerance of the seasonal routines.
inline constexpr double kEsmEps = kRtHalfEpsilonRounded;
// Half the largest double: largest sum of squares to which a further square is added.
inline constexpr double kEsmSumLimit = kRtHalfLargestDoubleTruncated;
// Tolerance of the season centring.
inline constexpr double kEsmCentreTolerance = 1.1368683772161608e-13;
// A prediction (or state) above this many times the series scale ends a pass.
inline constexpr double kEsmDivergenceFactor = 10000.0;

// Default weight bounds set at state creation: lower, upper and tolerance
// (bits 0x3D3F300000000004).
inline constexpr double kEsmDefaultWeightLower = 0.001;
inline constexpr double kEsmDefaultWeightUpper = 0.999;
inline constexpr double kEsmDefaultWeightTolerance = 1.1080025785759067e-13;

// The lettered missing values .I and .M, which the library uses for plus and minus infinity.
inline constexpr double kEsmPlusInfinity = kRtPlusInfinity;
inline constexpr double kEsmMinusInfinity = kRtMinusInfinity;

// Quotient a/b that never overflows (HUGE is the guard of rtGuardedRatio): the plain quotient
// when |b| >= 1 or |a| < |b|·HUGE; otherwise .I when a and b have the same sign (a > 0 for
// b = 0), .M when the signs differ (a < 0 for b = 0), and the ordinary missing value for 0/0.
// A missing operand gives missing.
inline double esmGuardedQuotient(double a, double b) { return rtGuardedRatio(a, b); }

// Quotient a/b clamped instead of flagged: the plain quotient when it fits under HUGE (as for
// esmGuardedQuotient); otherwise 0 when a = 0, else +HUGE or -HUGE by the sign of a·b (of a
// when b = 0). The fit criteria and the seasonality test need a number, not a missing value.
inline double esmClampedQuotient(double a, double b) { return rtClampedRatio(a, b); }

// True when observation i is flagged missing or invalid; a null flag array flags nothing.
inline bool esmIsFlagged(const uint8_t* missing, int64_t i) {
  return missing != nullptr && missing[i] != 0;
}
