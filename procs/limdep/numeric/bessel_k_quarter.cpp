// The modified Bessel function of the second kind of order 1/4 and a Chebyshev series evaluator.
// K_{1/4} comes from the ascending series of I_{-1/4} - I_{1/4} for small arguments and, from
// 1/2 on, from the trapezoidal rule on K_nu(x) = integral over t > 0 of e^(-x cosh t) cosh(nu t),
// whose error falls exponentially with the step because the integrand is analytic in a strip.
#include <cmath>
#include <limits>

#include "procs/limdep/numeric/extended_special_functions.h"

namespace {

constexpr double kPiOverSqrtTwo = 2.221441469079183;
constexpr double kInvGammaThreeQuarters = 0.8160489390982629;  // 1 / Gamma(3/4)
constexpr double kInvGammaFiveQuarters = 1.1032626513208372;   // 1 / Gamma(5/4)
constexpr double kSeriesBelow = 0.5;
constexpr double kRelativeTail = 1e-18;
constexpr int32_t kMaxTerms = 100000;

// (pi / sqrt 2) (I_{-1/4}(x) - I_{1/4}(x)) by the ascending series; no cancellation to speak of
// below 1/2.
double besselSeries(double x) {
  const double y = x * x / 4;
  double termMinus = kInvGammaThreeQuarters;
  double termPlus = kInvGammaFiveQuarters;
  double sumMinus = termMinus;
  double sumPlus = termPlus;
  for (int32_t k = 1; k < 200; ++k) {
    termMinus *= y / (k * (k - 0.25));
    termPlus *= y / (k * (k + 0.25));
    sumMinus += termMinus;
    sumPlus += termPlus;
    if (termMinus <= kRelativeTail * sumMinus) break;
  }
  const double half = x / 2;
  return kPiOverSqrtTwo * (std::pow(half, -0.25) * sumMinus - std::pow(half, 0.25) * sumPlus);
}

// e^-x times the trapezoidal sum h (1/2 + sum_k e^(-x (cosh kh - 1)) cosh(kh / 4)), with
// cosh t - 1 written as 2 sinh^2(t / 2). The step shrinks like 1/sqrt(x), the width of the peak.
double besselTrapezoid(double x) {
  const double h = std::fmin(0.2, 0.5 / std::sqrt(x));
  double sum = 0.5;
  for (int32_t k = 1; k < kMaxTerms; ++k) {
    const double t = k * h;
    const double s = std::sinh(t / 2);
    const double term = std::exp(-2 * x * s * s) * std::cosh(t / 4);
    sum += term;
    if (term <= kRelativeTail * sum) return std::exp(-x) * h * sum;
  }
  return -1;
}

}  // namespace

double ldvBesselK14(double x) {
  if (!(x > 0)) return -1;
  if (x < kSeriesBelow) return besselSeries(x);
  return besselTrapezoid(x);
}

double ldvChebyshevSeries(const double* c, int32_t n, double x, int32_t* kind) {
  if (std::fabs(x) > 1 || n < 0 || std::isnan(x)) {
    *kind = 1;
    return std::numeric_limits<double>::max();
  }
  const int32_t k = *kind;
  double d = x;
  if (k == kLdvChebyshevOdd || k == kLdvChebyshevEven) d = 2 * x * x - 1;
  if (k == kLdvChebyshevShifted) d = 2 * x - 1;
  // Clenshaw: b_k = 2 d b_{k+1} - b_{k+2} + c_k from the last coefficient down.
  double b0 = 0, b1 = 0, b2 = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    b2 = b1;
    b1 = b0;
    const double coefficient = (i == 0 && k == kLdvChebyshevHalfFirst) ? c[0] / 2 : c[i];
    b0 = 2 * d * b1 - b2 + coefficient;
  }
  *kind = 0;
  if (k == kLdvChebyshevOdd) return x * (b0 - b1);
  return b0 - d * b1;
}
