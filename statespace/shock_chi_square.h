// The chi-square statistic of a shock to the state, from the smoother's output at one time
// point. The smoother gives a shock vector and its covariance (its cumulant r and variance N, or
// a disturbance effect and its variance); when they were formed without the augmented (diffuse
// and regression) columns of the filter they are corrected by the augmented estimate p with
// covariance S and loading B:
//   x = s + B p,   V = N - B S B'.
// The statistic of a block of x (consecutive elements, a component's states) is the quadratic
// form x_b' V_b^- x_b in the generalized inverse of the block's covariance; its degrees of
// freedom are the rank of V_b. The state space procedure's shock and break statistics and the
// UCM engine's break checks take it from here.
#pragma once

#include <cstdint>

// x = s + B p and the packed V = N - B S B' for s of n values, N packed of order n, B n by m
// (row-major), p of m values and S packed of order m. m = 0 (or a null B, p or S) copies s and
// N. `work` holds n(n+1)/2 doubles; x and V must not overlap the inputs.
void ssnCorrectedShock(const double* s, const double* N, const double* B, int32_t n, int32_t m,
                       const double* p, const double* S, double* x, double* V, double* work);

// The statistic of one block and the rank of its covariance.
struct ShockChiSquare {
  double statistic;
  int32_t rank;
};

// x_b' G x_b for the block of `width` elements from `first` of x and of the packed V (order at
// least first + width), G the generalized inverse of V_b by ssnSymFactorRank with tolerance
// `tolerance` (its failed pivots' rows and columns are zero). G goes to `inverse` (packed, order
// width); `estimate`, when not null, receives G x_b (width values). `work` holds
// width(width + 3)/2 doubles; with `whole` (the block is all of V: first = 0 and V of order
// width) V is factorized without a copy and `work` holds width doubles. `pivots` holds width
// characters. A width of 0 or less gives {0, 0} and writes nothing.
ShockChiSquare ssnBlockChiSquare(const double* x, const double* V, int32_t first, int32_t width,
                                 double tolerance, double* inverse, double* estimate, double* work,
                                 char* pivots, bool whole = false);
