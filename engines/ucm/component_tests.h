// Chi-square significance tests of the components' final states: a one-element test x^2 / v,
// a vector test x' V^- x with the generalized inverse of the covariance block and its rank
// deficiency, the per-harmonic tests of a trigonometric season and the amplitude test of a
// cycle. The caller supplies the scratch; nothing allocates.
#pragma once

#include <cstdint>

#include "engines/ucm/run_results.h"
#include "runtime/numeric_limits.h"

// Statistics are clamped to this range before a p-value is taken (missing passes through).
inline constexpr double kUcmChiSquareLow = 2.812644285236322e-102;
inline constexpr double kUcmChiSquareHigh = 5.643803094122288e102;
inline constexpr double kUcmInverseTolerance = 1e-12;

// One-element thresholds on the variance: below or at them the element is untestable.
inline constexpr double kUcmStateVarianceFloor = 1e-37;  // irregular, level, slope, autoregression
inline constexpr double kUcmFixedInputVarianceFloor = kRtSmallestNormalRounded;
inline constexpr double kUcmRandomInputVarianceFloor = 0.0;
inline constexpr double kUcmHarmonicVarianceFloor = 1e-12;

double ucmClampChiSquare(double x);

// Doubles of scratch a vector test of length G needs (its characters of pivot flags: G).
int64_t ucmChiSquareWorkSize(int32_t G);

// x^2 / v with 1 degree of freedom when v exceeds `floor`; otherwise untested (0, missing).
ComponentTest ucmScalarChiSquare(double x, double v, double floor);

// The sub-vector of `state` at first .. first + G - 1 with its block of the packed covariance
// P of the full state: degrees of freedom G - r for the rank deficiency r of the block, the
// statistic x' V^- x and its upper-tail p-value; untested when the block has rank 0 (or G is
// not positive).
ComponentTest ucmVectorChiSquare(const double* state, const double* P, int32_t first, int32_t G,
                                 double* work, char* flags);

// The harmonics of a trigonometric season whose states start at `first`: 1 .. s/2 (even s) or
// 1 .. (s-1)/2 (odd s) without a list, else the `count` listed ones, in state order: two states
// per harmonic, one for the Nyquist harmonic s/2. Writes per-harmonic degrees of freedom,
// statistics and p-values (0 and missing when untested) and returns the harmonic count.
int32_t ucmSeasonTests(const double* state, const double* P, int32_t first, int32_t s,
                       int32_t count, const int32_t* harmonics, int32_t* df, double* statistics,
                       double* pValues, double* work, char* flags);

// Amplitude of a cycle from its two final states at `first`, its 2-degree test, and the
// amplitude as a percentage of |level| when the model has a level above 1e-37 in magnitude
// (missing otherwise).
struct UcmCycleTest {
  double amplitude;
  double amplitudePercent;
  ComponentTest test;
};
UcmCycleTest ucmCycleTest(const double* state, const double* P, int32_t first, bool hasLevel,
                          double level, double* work, char* flags);
