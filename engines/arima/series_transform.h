// Series transforms shared by every engine: the forward maps (LOG, SQRT, LOGIT, Box-Cox and the
// shifted Box-Cox form), their point inverses, and the inverses of a forecast with its standard
// error that return either the back-transformed median or the bias-corrected mean. All
// operations are pure functions over caller arrays; they allocate nothing and never trap.
#pragma once

#include <cstdint>

#include "engines/arima/arima_status.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/abi.h"

// The transform applied to a series, as the specifications carry it.
struct SeriesTransform {
  int32_t code;      // ArmTransformCode
  double parameter;  // shift, scale or lambda by code; the missing value when none was given
  int32_t option;    // ArmInverseOption
};

enum ArmTransformCode : int32_t {
  kArmTransformNone = 0,
  kArmTransformLog = 1,            // ln(y + c)
  kArmTransformSqrt = 2,           // sqrt(y + c)
  kArmTransformLogit = 3,          // ln(s·y / (1 - s·y))
  kArmTransformBoxCox = 4,         // (y^λ - 1)/λ
  kArmTransformShiftedBoxCox = 5,  // (y^λ - 1)/λ + λ²
  kArmTransformAuto = 10,          // resolved by the caller before any series is transformed
};

enum ArmInverseOption : int32_t {
  kArmInverseNone = 0,
  kArmInverseInverse = 1,
  kArmInverseMean = 2,
  kArmInverseMedian = 3,
};

// Overflow bound B (just above 2^512): values beyond it are treated as overflowed.
inline constexpr double kArmOverflowBound = kRtSqrtLargestRounded;
// Above this argument the exponential overflows; below the underflow argument it is 0.
inline constexpr double kArmExpLimit = kRtLogLargestDouble;
inline constexpr double kArmExpUnderflow = kRtExpUnderflowArgument;
// Bound on accumulated second moments (half the largest double).
inline constexpr double kArmSecondMomentBound = kRtHalfLargestDoubleTruncated;
// Standard errors at or below this fraction of |forecast| are negligible; it is also the
// relative tolerance of the numerical integration.
inline constexpr double kArmSmallErrorRatio = kRtSqrtHalfEpsilonRounded;

// A NormalWeightTable holds n + 1 doubles w_k = φ(k/b)/b for a grid of b nodes per standard
// deviation; a table whose first entry is missing is empty and is filled on first use. The
// standard table has n = 100 and b = 10 (ten standard deviations on each side).
inline constexpr int32_t kArmStandardWeightCount = 100;
inline constexpr int32_t kArmStandardNodesPerSd = 10;

// Forward transform of count values (source may equal destination). -1 when count <= 0 or an
// array is null or the parameter is a non-missing non-finite value (nothing written); 1 when a
// non-missing value lay outside the domain and was set missing; else 0. Codes other than 1..5
// copy the values.
int32_t armTransformSeries(const double* source, int64_t count, int32_t code, double parameter,
                           double* destination);

// Point-by-point inverse, the same results.
int32_t armInverseTransform(const double* source, int64_t count, int32_t code, double parameter,
                            double* destination);

// Inverse of forecasts with their standard errors (transformed scale), treating each forecast
// as normal: MEDIAN gives the back-transformed median and the root mean square error about it,
// MEAN the bias-corrected mean and its standard deviation. LOG and SQRT are closed forms; LOGIT
// and the Box-Cox forms integrate over `table` (n + 1 weights, b nodes per standard deviation),
// filling it first when it is empty. -1 when count < 1, an array is null, or the code needs the
// table and it is absent or n < 1 or b < 1; 1 when a point was not completed; else 0.
int32_t armInverseMedian(const double* forecasts, const double* standardErrors, int64_t count,
                         int32_t code, double parameter, int32_t n, int32_t b, double* table,
                         double* values, double* valueErrors);
int32_t armInverseMean(const double* forecasts, const double* standardErrors, int64_t count,
                       int32_t code, double parameter, int32_t n, int32_t b, double* table,
                       double* values, double* valueErrors);

// One MEAN point of LOGIT, Box-Cox and shifted Box-Cox against a filled table: 0 completed,
// 1 failed (not completed), -1 not integrated (missing or negligible input).
int32_t armMeanLogitPoint(double forecast, double standardError, double scale, int32_t n, int32_t b,
                          const double* table, double* value, double* valueError);
int32_t armMeanBoxCoxPoint(double forecast, double standardError, double lambda, int32_t n,
                           int32_t b, const double* table, double* value, double* valueError);
int32_t armMeanShiftedBoxCoxPoint(double forecast, double standardError, double lambda, int32_t n,
                                  int32_t b, const double* table, double* value,
                                  double* valueError);

// The LOGIT scale of a series: 0.999999 / 10^k with 10^k the least power of ten at or above the
// largest positive value, so every value times the scale is below 1. 0, or -1 with the missing
// scale when there is no positive value.
int32_t armLogitScale(const double* values, int64_t count, double* scale);

// Fills a NormalWeightTable of n + 1 entries; -1 (table untouched) when n < 1 or b < 1.
int32_t armNormalWeights(int32_t n, int32_t b, double* table);
// Fills the standard table (kArmStandardWeightCount + 1 entries, kArmStandardNodesPerSd nodes
// per standard deviation), the one each engine module keeps. 0.
int32_t armStandardNormalWeights(double* table);

// The ARIMA engine's inverse of its forecasts: takes a weight table from the pool when the code
// needs one, applies MEDIAN for option 3 and MEAN otherwise, and sets missing every value (and
// its error) beyond B / count. 0, kArmStatusNoMemory (no weight table) or kArmStatusTransformFailed
// (the inverse refused the call).
int32_t armInverseForecasts(const double* forecasts, const double* standardErrors, int32_t count,
                            int32_t code, double parameter, int32_t option, HostPool* pool,
                            double* values, double* valueErrors);
