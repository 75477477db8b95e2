// Spline seasons of the regression design: a B-spline pattern of degree d over the P season
// positions, reduced to the coefficients under which it sums to zero over the season and
// takes one value at every position of a tied group, then repeated along the span from the
// season position of its first row.
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"

// What the spline seasons need of the shared design work area.
struct SplineSeasonNeeds {
  int32_t maxDegree;
  int64_t workDoubles;
};

// Counts the fixed and the random spline seasons into the design (a season is fixed only when
// its variance is held fixed at exactly 0) and sizes the work area for the largest of them.
SplineSeasonNeeds ucmCountSplineSeasons(const uv_ucm& description, UcmRegressionDesign& design);

// Builds the block of every spline season over `rows` rows in `work` (sized by
// ucmCountSplineSeasons). Knot lists and group lists are sorted in place. Returns 0,
// kUcmNoMemory, kUcmSplineSeasonKnots, or the status of the null-space decomposition.
int32_t ucmBuildSplineSeasons(uv_ucm& description, int32_t rows, HostPool* pool, double* work,
                              UcmRegressionDesign& design);
