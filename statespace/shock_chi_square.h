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

// A block of `width` elements from `first` of the shock x and of its packed covariance V (of
// order at least first + width). With `whole` the block is all of V (first = 0, V of order
// width), which is then factorized without a copy.
struct ShockBlock {
  const double* x;
  const double* V;
  int32_t first;
  int32_t width;
  bool whole = false;
};

// How the generalized inverse of the block's covariance picks its pivots: in order
// (ssnSymFactorRank: each pivot against its own diagonal) or by size (the pivoted sweep of
// ssnSymGeneralInverse mode 1, the largest remaining diagonal relative to its reference first).
enum class PivotOrder { InOrder, BySize };

// Where the statistic writes: `inverse` receives G (packed, order width); `estimate`, when not
// null, G x_b (width values). `work` holds the block's copy, width(width + 1)/2 doubles unless
// the block is whole, then the inverse's scratch: width doubles in order, 2 width by size.
// `pivots` holds width characters.
struct ShockChiSquareScratch {
  double* inverse;
  double* estimate;
  double* work;
  char* pivots;
};

// x_b' G x_b for the block, G the generalized inverse of V_b with pivot tolerance `tolerance`
// (the rows and columns of pivots left unswept are zero), and the rank of V_b. A width of 0 or
// less gives {0, 0} and writes nothing.
ShockChiSquare ssnBlockChiSquare(const ShockBlock& block, double tolerance, PivotOrder order,
                                 const ShockChiSquareScratch& scratch);
