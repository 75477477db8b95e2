// The first two ranges of Cody's rational Chebyshev erf and erfc (CALERF, 1969), for y >= 0:
// erf(y) = y A(y^2) / B(y^2) up to 0.46875 and erfc(y) = e^(-y^2) C(y) / D(y) up to 4. Inline and
// branch-free, so that the scalar routines and the loops that evaluate a batch of arguments side
// by side (which the compiler turns into vector instructions) share the coefficients and the
// order of every operation, and so give the same bits. Beside them the normal density where
// |x| < 5 as those routines take it for the inverse Mills ratio.
#pragma once

#include "interval/probability.h"  // kIvlInvSqrtTwoPi
#include "runtime/trap_math.h"     // rtExpNormalRange

namespace ivl_detail {

inline constexpr double kErfSmallLimit = 0.46875;
inline constexpr double kErfMiddleLimit = 4.0;

// erf(y) for 0 <= y <= 0.46875 (finite beyond it, but not erf).
inline double erfSmallRange(double y) {
  static constexpr double kA[5] = {3.16112374387056560e00, 1.13864154151050156e02,
                                   3.77485237685302021e02, 3.20937758913846947e03,
                                   1.85777706184603153e-1};
  static constexpr double kB[4] = {2.36012909523441209e01, 2.44024637934444173e02,
                                   1.28261652607737228e03, 2.84423683343917062e03};
  // y^2, or 0 for y <= 4.2e-16: the factor is selected (y * 0 is 0 for y >= 0), so that no
  // branch is taken around the product.
  const double ysq = y * (y > 4.2e-16 ? y : 0.0);
  double numerator = kA[4] * ysq;
  double denominator = ysq;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    numerator = (numerator + kA[i]) * ysq;
    denominator = (denominator + kB[i]) * ysq;
  }
  return y * (numerator + kA[3]) / (denominator + kB[3]);
}

// erfc(y) for 0.46875 < y <= 4 given factor = e^(-y^2) (finite for any y in [0, 4]).
inline double erfcMiddleRange(double y, double factor) {
  static constexpr double kC[9] = {
      5.64188496988670089e-1, 8.88314979438837594e00, 6.61191906371416295e01,
      2.98635138197400131e02, 8.81952221241769090e02, 1.71204761263407058e03,
      2.05107837782607147e03, 1.23033935479799725e03, 2.15311535474403846e-8};
  static constexpr double kD[8] = {1.57449261107098347e01, 1.17693950891312499e02,
                                   5.37181101862009858e02, 1.62138957456669019e03,
                                   3.29079923573345963e03, 4.36261909014324716e03,
                                   3.43936767414372164e03, 1.23033935480374942e03};
  double numerator = kC[8] * y;
  double denominator = y;
#pragma GCC unroll 7
  for (int i = 0; i < 7; ++i) {
    numerator = (numerator + kC[i]) * y;
    denominator = (denominator + kD[i]) * y;
  }
  return factor * (numerator + kC[7]) / (denominator + kD[7]);
}

// phi(x) = e^(-x^2/2) / sqrt(2 pi) for |x| < 5 (-x^2/2 in [-12.5, 0]) by rtExp's inline form,
// which vectorises: the density of the inverse Mills ratio where |x| < 5 (ivlInverseMillsRatio,
// ivlNormalLogCdfInverseMills and its batches). Its exponential agrees with the C library's
// within a few ulps here (rtExp reduces by one constant for ln 2); the argument's own rounding,
// x^2 to half an ulp, moves e^(-x^2/2) by up to 12.5 2^-53 at |x| = 5 whichever exponential
// follows. ivlNormalDensity, for every x, stays the C library's.
inline double normalDensityNear(double x) {
  return kIvlInvSqrtTwoPi * rtExpNormalRange(-0.5 * x * x);
}

}  // namespace ivl_detail
