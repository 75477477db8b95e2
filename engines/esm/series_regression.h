// The additive series summary regression: least-squares level, slope, curvature and additive
// season terms of a masked series, each asked for by passing its output, with the residuals of
// the fit. Element k has the time index t = k + 1 and the season position k mod S; masked
// elements keep their place and never enter a sum. The start values of the smoothing models
// and the log-versus-levels test read their starting states from it. Also the screening test
// with which a series is masked.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Statuses of the summary regressions beyond 0 (success).
// Exact fit, deviation path, or a season position left empty.
inline constexpr int32_t kEsmRegressionWarning = 1;
// The pool refused a work array.
inline constexpr int32_t kEsmRegressionNoMemory = -1;
// n < 2, nothing usable, or a degenerate slope through the origin.
inline constexpr int32_t kEsmRegressionTooFew = -2;
// No output that forms a request.
inline constexpr int32_t kEsmRegressionNoRequest = -3;

// Bits of the request code m that the given outputs form.
enum EsmRegressionTerm : int32_t {
  kEsmTermLevel = 1,
  kEsmTermSlope = 2,
  kEsmTermCurvature = 4,
  kEsmTermSeasons = 8,  // only with a seasonal array and S >= 3
};

// Every given output is set to missing first (S terms of a given seasonal array when S >= 1).
// Then the routine of the request code m runs: 1 level (mean), 2 slope through the origin,
// 3 level and slope, 6 slope and curvature, 7 level, slope and curvature, 8 season means,
// 9 level and season deviations, 10 slope and season intercepts, 11 level, slope and season
// terms, 14 slope, curvature and season intercepts, 15 all four. The level is the intercept at
// t = 0; with seasons and a level, the season terms are centred on it. With a seasonal array and
// S >= n the deviation path copies the usable values into the season terms (status 1). The
// residuals (y - fitted; y itself for masked elements) are written on success.
// A null mask masks nothing. Statuses above; the curvature without the slope (m = 4, 5, 12, 13)
// gives -3. On a negative status the outputs keep their missing values.
int32_t esmSeriesRegression(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                            int32_t seasonLength, double* level, double* slope, double* curvature,
                            double* seasonal, double* residuals);

// 1 when the value is missing; -1 (and *counter + 1 when a counter is given) when its magnitude
// exceeds the bound; else 0 (a NaN that is not a missing value passes). The engine masks every
// element with a nonzero result, bound 1.3407807929943e154.
int32_t esmScreenValue(double value, double bound, int32_t* counter);

// Residuals y - fitted of request m (the parts named by its bits; a null level, slope or
// curvature counts as 0); a masked element, or one of a position whose season term is missing,
// gets y itself. With bit 8 and S < 1, or n < 1, nothing is written. 0, or -99 for m outside
// 1..15.
int32_t esmRegressionResiduals(const double* y, const uint8_t* mask, int64_t n,
                               int32_t seasonLength, const double* level, const double* slope,
                               const double* curvature, const double* seasonal, int32_t request,
                               double* residuals);

// The routines behind the request codes (each writes only its own outputs; statuses above).
// Quadratic trend, with the level (m = 7) or, with a null level, the slope-curvature fit
// through the origin (m = 6), by sweeping the cross products of (t², t, 1, y).
int32_t esmQuadraticTrendFit(const double* y, const uint8_t* mask, int64_t n, double* level,
                             double* slope, double* curvature);
int32_t esmSlopeCurvatureFit(const double* y, const uint8_t* mask, int64_t n, double* slope,
                             double* curvature);
// Season means (m = 8) and the overall mean with the deviations of the season means (m = 9).
int32_t esmSeasonMeans(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                       int32_t seasonLength, double* seasonal);
int32_t esmLevelSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                          int32_t seasonLength, double* level, double* seasonal);
// y = b·t + s_j: one intercept per season position and a common slope (m = 10), with the level
// taken out of the intercepts (m = 11).
int32_t esmSlopeSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                          int32_t seasonLength, double* slope, double* seasonal);
int32_t esmLevelSlopeSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                               int32_t seasonLength, double* level, double* slope,
                               double* seasonal);
// y = b·t + c·t² + s_j (m = 14), with the level taken out of the intercepts (m = 15).
int32_t esmSlopeCurvatureSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                                   int32_t seasonLength, double* slope, double* curvature,
                                   double* seasonal);
int32_t esmFullSeasonFit(HostPool* pool, const double* y, const uint8_t* mask, int64_t n,
                         int32_t seasonLength, double* level, double* slope, double* curvature,
                         double* seasonal);
