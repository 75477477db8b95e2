// Status codes of the unobserved components engine library. Library routines return these
// small integers; the model objects map them to their own statuses and host messages.
#pragma once

#include <cstdint>

inline constexpr int32_t kUcmOk = 0;
// An objective evaluation whose filter pass left part of the diffuse start unresolved at the end
// of the data while the objective leaves the diffuse part of the sample out.
inline constexpr int32_t kUcmDiffuseUnresolved = 31;
inline constexpr int32_t kUcmLagFilterFailed = 9;  // overflow, or a unit-gain denominator
                                                   // applied to a nonzero pre-sample level
inline constexpr int32_t kUcmNoMemory = 101;
inline constexpr int32_t kUcmTooFewObservations = 201;
// Fit warnings (not failures): the parameter covariance is rank deficient; the diffuse
// elements outnumber the observations the fit could use.
inline constexpr int32_t kUcmCovarianceDeficient = 351;
inline constexpr int32_t kUcmEffectiveNegative = 352;
// Constant, too few values for a variance, or fitted exactly by the trend and regression effects.
inline constexpr int32_t kUcmUnusableSeries = 303;
inline constexpr int32_t kUcmCollinear = 304;       // a rank-deficient start-value regression
inline constexpr int32_t kUcmDepLagStartFailed = 305;
inline constexpr int32_t kUcmNoCycleFrequency = 306;
inline constexpr int32_t kUcmScaleNotPositive = 353;
inline constexpr int32_t kUcmSplineSeasonKnots = 361;  // knots not strictly inside 1..P
inline constexpr int32_t kUcmSplineWithoutData = 370;  // quantile knots asked for without rows

// Data codes of the model object's preparation.
inline constexpr int32_t kUcmNoUsableValues = 2101;       // nothing left in the window
inline constexpr int32_t kUcmInputUnusable = 2105;        // an input missing or out of range
                                                          // inside the span
inline constexpr int32_t kUcmOutsideTransform = 2106;     // values outside the transform's domain
inline constexpr int32_t kUcmSeasonWithoutLength = 2504;  // a season of length 0 and no season
                                                          // length of the series
inline constexpr int32_t kUcmEngineFailure = 2600;        // the fit failed in a general way

// A description the engine cannot build a model from (each with its own code so that the
// caller can say what was wrong):
inline constexpr int32_t kUcmBadDescription = 380;  // a count that does not fit its array, a
                                                    // length, order or index out of range
inline constexpr int32_t kUcmBadCycle = 381;  // a frequency outside (0, pi) (period <= 2), or a
                                              // damping factor outside [0, 1]
inline constexpr int32_t kUcmNonStationaryAr = 382;      // AR coefficients whose partial
                                                         // autocorrelations reach 1 in magnitude
inline constexpr int32_t kUcmBadSplineLayout = 383;      // spline offsets, group positions, empty
                                                         // knot spaces, degree 0 without knots
inline constexpr int32_t kUcmBadLagList = 384;           // lags below 1 or not in increasing order
inline constexpr int32_t kUcmStartVectorCount = 385;     // given start values do not number the
                                                         // estimated parameters
inline constexpr int32_t kUcmBadStartValue = 386;        // a given start value outside its
                                                         // parameter's range, or not finite
inline constexpr int32_t kUcmTransferDenominator = 387;  // a transfer-function input with a
                                                         // denominator: not carried yet
