// Guarded running moments of a series for the statistics of fit: the plain sum and sum of
// squares (which trip the overflow guard), and the same sums taken relative to the first value,
// from which the corrected sum of squares is formed without cancellation.
#pragma once

#include <cstdint>

#include "framework/guarded_sum.h"

// The corrected sum of squares sum((v - mean)^2) is formed as S2 - S1^2 / c over the values
// shifted by the first one: a constant series then gives exactly 0 (where S2 - S1^2 / c over the
// raw values leaves a rounding residue of either sign that an R-square or a scaled error would
// blow up), and the cancellation is that of the spread, not of the level.
struct MoShiftedMoments {
  int64_t count = 0;
  double sum = 0.0;         // plain guarded sum
  double sumSquares = 0.0;  // plain guarded sum of squares
  double shift = 0.0;       // the first value added
  double shiftedSum = 0.0;
  double shiftedSquares = 0.0;
  bool sumOverflow = false;      // the guard refused a term of `sum`
  bool squaresOverflow = false;  // the guard refused a term of `sumSquares`
  bool shiftedOverflow = false;  // the guard refused a term of the shifted sums

  // Adds v. A sum whose guard trips keeps its last value and is flagged; it takes no more terms.
  void add(double v) {
    if (count == 0) shift = v;
    ++count;
    if (!sumOverflow && !moGuardedAdd(sum, v)) sumOverflow = true;
    if (!squaresOverflow && !moGuardedAdd(sumSquares, moGuardedSquare(v))) squaresOverflow = true;
    const double d = v - shift;
    if (!shiftedOverflow &&
        (!moGuardedAdd(shiftedSum, d) || !moGuardedAdd(shiftedSquares, moGuardedSquare(d)))) {
      shiftedOverflow = true;
    }
  }

  bool overflow() const { return sumOverflow || squaresOverflow || shiftedOverflow; }

  // sum((v - mean)^2) over the values added, never negative. The caller checks count > 0 and
  // shiftedOverflow first.
  double correctedSquares() const {
    const double css = shiftedSquares - shiftedSum * (shiftedSum / static_cast<double>(count));
    return css > 0.0 ? css : 0.0;
  }
};
