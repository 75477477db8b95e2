// The limits of double arithmetic that the statistical code guards with: the largest double and
// its fractions, the rounded square roots of the largest and smallest doubles, the smallest
// normal double, the relative precision and its square root, and the arguments at which the
// exponential overflows and underflows. Every library takes these from here.
//
// Several guards are not the exact quantities they are named after but those quantities written
// with a few decimal digits (the "Rounded" and "Truncated" names; the exact values and the
// distance to them are given with each). They are kept bit for bit: every comparison against a
// guard, and so every result near it, depends on its exact bits, and the exact value would move
// them.
#pragma once

#include <cfloat>

// ---- The largest double and its fractions ----

// DBL_MAX, 1.7976931348623157e308 (0x1.fffffffffffffp+1023).
inline constexpr double kRtLargestDouble = DBL_MAX;
// DBL_MAX / 2 exactly, 8.988465674311579e307 (0x1.fffffffffffffp+1022).
inline constexpr double kRtHalfLargestDouble = 8.988465674311579e307;
static_assert(kRtHalfLargestDouble == kRtLargestDouble / 2.0);
// DBL_MAX / 2 with its sixteenth digit cut instead of rounded: 8.988465674311578e307
// (0x1.ffffffffffffep+1022), one unit in the last place below kRtHalfLargestDouble.
inline constexpr double kRtHalfLargestDoubleTruncated = 8.988465674311578e307;
// 0.9 DBL_MAX correctly rounded, 1.6179238213760842e308 (0x1.cccccccccccccp+1023).
inline constexpr double kRtNineTenthsLargestDouble = 1.6179238213760842e308;

// ---- Square roots of the largest and smallest doubles ----

// sqrt(DBL_MAX) rounded to 14 digits, 1.3407807929943e154 (0x1.0000000000087p+512): 136 units
// in the last place above the exact root 1.3407807929942596e154, so values just below it can
// still overflow when squared. The overflow guard of quotients, squares and magnitudes.
inline constexpr double kRtSqrtLargestRounded = 1.3407807929943e154;
// sqrt(DBL_MAX) / 100 correctly rounded, 1.3407807929942597e152 (0x1.47ae147ae147bp+505); the
// quotient of the double root by 100 would be one unit in the last place lower.
inline constexpr double kRtSqrtLargestHundredth = 1.3407807929942597e152;
// sqrt(DBL_MIN) rounded up at 10 digits, 1.491668147e-154 (0x1.00000002302acp-511), a little
// above the exact root 1.4916681462400413e-154 (2^-511). Below it a scale or a mean square is
// taken as zero.
inline constexpr double kRtSqrtSmallestRounded = 1.491668147e-154;

// ---- The smallest normal double and the relative precision ----

// DBL_MIN, the smallest normal double 2^-1022 = 2.2250738585072014e-308: the starting value of
// a search for the largest of some positive numbers, and the floor below which a magnitude is
// subnormal.
inline constexpr double kRtSmallestNormal = DBL_MIN;
static_assert(kRtSmallestNormal == 0x1p-1022);
// DBL_MIN rounded up at 16 digits, 2.225073858507202e-308 (0x1.0000000000001p-1022), one unit
// in the last place above DBL_MIN = 2^-1022.
inline constexpr double kRtSmallestNormalRounded = 2.225073858507202e-308;
// Half the machine epsilon 2^-53 rounded at 16 digits, 1.110223024625157e-16
// (0x1.0000000000002p-53), two units in the last place above 2^-53.
inline constexpr double kRtHalfEpsilonRounded = 1.110223024625157e-16;
// Five times kRtHalfEpsilonRounded, 5.551115123125785e-16 (0x1.4000000000002p-51): the relative
// tolerance of series and continued fractions that stop once a term no longer counts.
inline constexpr double kRtFiveHalfEpsilonRounded = 5.551115123125785e-16;
static_assert(kRtFiveHalfEpsilonRounded == 5.0 * kRtHalfEpsilonRounded);
// sqrt(2^-53) rounded at 16 digits, 1.053671212772351e-8 (0x1.6a09e667f3bcep-27), one unit in
// the last place above 2^-26.5: the usual tolerance of pivots, steps and negligible ratios.
inline constexpr double kRtSqrtHalfEpsilonRounded = 1.053671212772351e-8;

// ---- The exponential ----

// Largest argument whose exponential the trapping exponential accepts; above it rtExp traps.
inline constexpr double kRtExpOverflowArgument = 709.78271289339;
// ln of the largest double: the overflow bound of an exponential and of b·ln(a) in a power.
inline constexpr double kRtLogLargestDouble = 709.782712893384;
// ln(DBL_MIN) = -708.3964185322641 cut at 10 digits: below this argument e^x is (to within a
// factor 1 + 3e-8) under the smallest normal double and is given as 0.
inline constexpr double kRtExpUnderflowArgument = -708.3964185;
