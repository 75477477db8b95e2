// Series summary regressions for the seasonal start values: the least-squares line of the valid
// values on their positions 1..n, and R season terms measured around that line, as differences
// (esmSeriesRegression) or as ratios (esmSeriesRatioRegression). Work is done in the outputs;
// nothing is allocated. This is the reduced form the start values need (a line and season
// averages, statuses 0 and -2 only); the engine's full summary regressions, with their trend
// forms and statuses, take its place when the model fits are built.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Outputs (each optional, null: not computed) are set to missing first. level and slope are
// the line's intercept and slope (slope 0 and the single value for one valid value). Term j
// (j = 0..R-1) belongs to positions j, j + R, ...: the mean difference y - line of its valid
// values, the terms then shifted to mean 0; a term with no valid value stays missing.
// 0, or -2 when n < 2, R < 1 or nothing is valid. The pool is the caller's (none is needed).
int32_t esmSeriesRegression(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                            int32_t seasonLength, double* level, double* slope, double* seasons);

// As esmSeriesRegression with ratios y / line (positions where the line is not above 0 are
// left out), the terms scaled to mean 1 when their mean is above 0. 0, or -2 as above.
int32_t esmSeriesRatioRegression(HostPool* pool, const double* y, const uint8_t* missing, int32_t n,
                                 int32_t seasonLength, double* level, double* slope,
                                 double* seasons);
