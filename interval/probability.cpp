// The shared probability functions: Cody's rational Chebyshev erf/erfc under the normal
// distribution, a continued fraction for the Mills ratio, a rational normal quantile with a
// Newton iteration for the far tail, rational log gamma with Stirling's series, and a continued
// fraction for the regularized incomplete beta under the t and F tails.
#include "interval/probability.h"

#include <cmath>
#include <cstdint>

#include "interval/erf_rational.h"
#include "runtime/log_kernel.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;
// Beyond this argument erfc is 0: ln(largest double) times sqrt 2.
constexpr double kErfcZeroBeyond = 1003.7843389117924;
// Exponents of e^x up to here are safely finite; above it the result would overflow.
constexpr double kExpSafeLimit = 709.7827128;

// Polynomial with coefficients lowest power first, by Horner's rule.
template <int N>
double polynomial(const double (&coefficients)[N], double x) {
  double sum = coefficients[N - 1];
  for (int i = N - 2; i >= 0; --i) sum = sum * x + coefficients[i];
  return sum;
}

// ---- Cody's erf and erfc (CALERF, 1969), for y >= 0 ----

constexpr double kErfSmallLimit = ivl_detail::kErfSmallLimit;
constexpr double kErfMiddleLimit = ivl_detail::kErfMiddleLimit;

double erfSmall(double y) { return ivl_detail::erfSmallRange(y); }

// e^(-y^2), or 0 where that underflows or y is past the end of erfc's range.
double gaussianFactor(double y) {
  if (y > kErfcZeroBeyond) return 0.0;
  const double exponent = -y * y;
  if (exponent < kRtExpUnderflowArgument) return 0.0;
  return rtExp(exponent);
}

// erfc(y) for y > 0.46875.
double erfcLarge(double y) {
  if (y <= kErfMiddleLimit) return ivl_detail::erfcMiddleRange(y, gaussianFactor(y));
  const double factor = gaussianFactor(y);
  if (factor == 0.0) return 0.0;
  static constexpr double kP[6] = {3.05326634961232344e-1, 3.60344899949804439e-1,
                                   1.25781726111229246e-1, 1.60837851487422766e-2,
                                   6.58749161529837803e-4, 1.63153871373020978e-2};
  static constexpr double kQ[5] = {2.56852019228982242e00, 1.87295284992346725e00,
                                   5.27905102951428412e-1, 6.05183413124413191e-2,
                                   2.33520497626869185e-3};
  const double w = 1.0 / (y * y);
  double numerator = kP[5] * w;
  double denominator = w;
  for (int i = 0; i < 4; ++i) {
    numerator = (numerator + kP[i]) * w;
    denominator = (denominator + kQ[i]) * w;
  }
  const double ratio = w * (numerator + kP[4]) / (denominator + kQ[4]);
  return factor / y * (0.5641895835477563 - ratio);
}

}  // namespace

double ivlErf(double x) {
  const double a = std::fabs(x);
  if (!(a > kErfSmallLimit)) return std::isnan(x) ? x : (x < 0 ? -erfSmall(a) : erfSmall(a));
  const double e = erfcLarge(a);
  return x >= 0 ? 1 - e : -(1 - e);
}

double ivlErfc(double x) {
  const double a = std::fabs(x);
  if (!(a > kErfSmallLimit)) return std::isnan(x) ? x : 1 - (x < 0 ? -erfSmall(a) : erfSmall(a));
  const double e = erfcLarge(a);
  return x >= 0 ? e : 2 - e;
}

namespace {

// erfc(y) for any y >= 0 (1 - erf in the first range).
double erfcNonNegative(double y) { return y <= kErfSmallLimit ? 1.0 - erfSmall(y) : erfcLarge(y); }

// ---- Normal quantile coefficients (lowest power first) ----

constexpr double kQuantileN[8] = {1.4756646266356057,   3.827787912267809,     3.926527220876258,
                                  2.0524292014826053,   0.5906175347671243,    0.09433047102597236,
                                  0.007748014532123519, 0.00023850990628812184};
constexpr double kQuantileD[8] = {1.0,
                                  2.757985744718407,
                                  3.0193046324086072,
                                  1.6853868285749263,
                                  0.5155497927835685,
                                  0.08675117268832777,
                                  0.007472090148248392,
                                  0.00023846672191006805};
constexpr double kQuantileN2[9] = {
    1.3896718225467155e-05, 0.0009933095513250212, 0.021322238814693088,
    0.1971184884114817,     0.9208235553699621,    2.302486886454419,
    2.9349133839409465,     1.4756630668977935,    2.2366406817573622e-07};
constexpr double kQuantileD2[8] = {
    1.389640654034189e-05, 0.000977052221781334, 0.020255719894916695, 0.1775558927085442,
    0.7785719242838022,    1.8195065884540687,   2.152916059924272,    1.0};

constexpr double kQuantileAtZero = -37.64030867301702;
constexpr double kQuantileAtOne = 7.941345326170997;
constexpr double kQuantileFarTailFailed = -37.51776241585513;

// Newton iteration on ln Phi(z) = ln p for p below 1e-16.
double farTailQuantile(double p) {
  const double logP = std::log(p);
  const double tolerance = std::fabs(logP) * 1e-12;
  double z = -std::sqrt(-2.0 * logP);
  for (int step = 0; step < 30; ++step) {
    double lower = 0.0;
    double upper = 0.0;
    double logDensity = 0.0;
    if (ivlNormalLogTail(z, &lower, &upper, &logDensity) != kIvlMillsOk) break;
    const double residual = lower - logP;
    if (std::fabs(residual) < tolerance) return z;
    z -= rtExp(lower - logDensity) * residual;
  }
  return kQuantileFarTailFailed;
}

// ---- Log gamma coefficients (lowest power first) ----

constexpr double kGammaP1[7] = {-0.5772156649015329, -0.8017986934675778, 0.2079812846119617,
                                0.7494577256954738,  0.36252537533106266, 0.05692342633165193,
                                0.002126546376940967};
constexpr double kGammaQ1[7] = {1.0,
                                2.8139668163177345,
                                2.9550965510668346,
                                1.4276752135116328,
                                0.31469269123782706,
                                0.026724016735058816,
                                0.0005124543681927987};
constexpr double kGammaP2[7] = {0.42278433509846713,  0.9712118746069075,  0.8058203645027399,
                                0.3098673634213962,   0.05678875296955259, 0.004410493669232917,
                                9.627912858833401e-05};
constexpr double kGammaQ2[7] = {1.0,
                                1.5344580849517535,
                                0.8949255863507323,
                                0.24611091348667924,
                                0.03194668377437606,
                                0.0016767266689027731,
                                0.000021326962979603636};
constexpr double kLogGammaOfOneAndHalf = -0.12078223763524522;
constexpr double kLogGammaError = -99.0;
constexpr double kLogBetaError = 99.0;

// ---- Incomplete beta ----

constexpr double kLargestShape = 2147483647.0;
constexpr int kBetaFractionSteps = 399;
constexpr double kBetaFractionTolerance = 8.881784197001256e-16;

// Continued fraction for I_r(p, q) / (r density) as set up by the orientation step; gives false
// when it has not converged in 399 steps. `o` is p, or p + 1 when shifted.
bool betaContinuedFraction(double o, double q, double r, double t, double* fraction) {
  double a = 1.0;
  double previous = 0.0;
  double e = 1.0;
  double g = 1.0;
  double f = 1.0;
  double s = 0.0;
  double bigW = o * (o + 1.0) * t / r;
  double u = 2.0 * o * t / r;
  const double j = 2.0 * t / r;
  double w = -(q - 1.0) * o;
  double h = o - q;
  double c = o + q;
  double d = o + q;
  for (int step = 0; step < kBetaFractionSteps; ++step) {
    if (std::fabs(a - previous) < kBetaFractionTolerance * a) {
      *fraction = a;
      return true;
    }
    previous = a;
    const double alpha = w / bigW;
    const double beta = d / (bigW + u + j);
    g = alpha * g + e;
    e = beta * e + g;
    s = f + alpha * s;
    f = s + beta * f;
    if (e == 0.0) {
      a = kRtLargestDouble;
    } else {
      // Keep the recurrences in range: rescale all four by the binary exponent of e.
      int exponent = 0;
      std::frexp(e, &exponent);
      if (exponent > 354 || exponent < -354) {
        e = std::ldexp(e, -exponent);
        f = std::ldexp(f, -exponent);
        g = std::ldexp(g, -exponent);
        s = std::ldexp(s, -exponent);
      }
      a = f / e;
    }
    // Each update sees the ones made before it in this step.
    bigW = bigW + (u + j) + (u + 2.0 * j);
    u = u + 2.0 * j;
    h = h + 2.0;
    w = w + h;
    c = c + 2.0;
    d = d + c;
  }
  // A convergence reached by the last step counts too.
  if (std::fabs(a - previous) < kBetaFractionTolerance * a) {
    *fraction = a;
    return true;
  }
  return false;
}

// Paulson's normal approximation of the F probability equivalent to I_x(a, b).
double paulsonApproximation(double x, double a, double b) {
  const double k = std::cbrt(b * x / (a * (1.0 - x)));
  const double ninthA = 1.0 / (9.0 * a);
  const double ninthB = 1.0 / (9.0 * b);
  return ivlNormalCdf(((1.0 - ninthB) * k - 1.0 + ninthA) / std::sqrt(ninthA + k * k * ninthB));
}

}  // namespace

double ivlNormalDensity(double x) { return kIvlInvSqrtTwoPi * std::exp(-0.5 * x * x); }

double ivlNormalCdf(double x) {
  if (std::isnan(x)) return kRtMissing;
  const double y = kSqrtHalf * std::fabs(x);
  if (x > 0) {
    return y <= kErfSmallLimit ? (1.0 + erfSmall(y)) / 2.0 : (2.0 - erfcLarge(y)) / 2.0;
  }
  return y <= kErfSmallLimit ? (1.0 - erfSmall(y)) / 2.0 : erfcLarge(y) / 2.0;
}

int32_t ivlMillsRatio(double x, double* out) {
  if (std::isnan(x)) {
    *out = kRtMissing;
    return kIvlMillsOk;
  }
  if (x < 5.0) {
    // Below about -37.6 the exponent passes rtExp's bound and rtExp raises its overflow trap:
    // the ratio is beyond the largest double, and the guarded operation turns that into a status.
    const double tail = x < -10.0 ? 1.0 : ivlNormalCdf(-x);
    *out = rtExp(0.5 * x * x + kIvlLogSqrtTwoPi) * tail;
    return kIvlMillsOk;
  }
  if (std::isinf(x)) {
    *out = 0.0;
    return kIvlMillsOk;
  }
  // R = (1/x) / (1 + b/(1 + 2b/(1 + 3b/...))), b = 1/x^2, by the forward recurrences of the
  // convergents P_k / Q_k of the fraction 1/(1 + b/(1 + ...)).
  const double b = 1.0 / (x * x);
  double numerator = 1.0;
  double numeratorBefore = 0.0;
  double denominator = 1.0;
  double denominatorBefore = 1.0;
  double ratio = 1.0 / x;
  for (int k = 1; k <= 100; ++k) {
    const double partial = k * b;
    const double nextNumerator = numerator + partial * numeratorBefore;
    const double nextDenominator = denominator + partial * denominatorBefore;
    numeratorBefore = numerator;
    denominatorBefore = denominator;
    numerator = nextNumerator;
    denominator = nextDenominator;
    const double next = numerator / denominator / x;
    const bool settled = std::fabs(next - ratio) <= kRtFiveHalfEpsilonRounded * next;
    ratio = next;
    if (settled) {
      *out = ratio;
      return kIvlMillsOk;
    }
  }
  *out = ratio;
  return kIvlMillsNotConverged;
}

int32_t ivlNormalLogTail(double x, double* lower, double* upper, double* logDensity) {
  if (std::isnan(x)) {
    *lower = *upper = *logDensity = kRtMissing;
    return kIvlMillsOk;
  }
  *logDensity = -0.5 * x * x - kIvlLogSqrtTwoPi;
  const double u = std::fabs(x);
  double logUpperTail = 0.0;  // ln(1 - Phi(u))
  double upperTail = 0.0;     // 1 - Phi(u)
  if (u >= 5.0) {
    double ratio = 0.0;
    if (ivlMillsRatio(u, &ratio) != kIvlMillsOk) return kIvlMillsNotConverged;
    // An infinite x has ratio 0 and log density -infinity: the tail's log is -infinity.
    logUpperTail = std::isinf(u) ? -HUGE_VAL : std::log(ratio) + *logDensity;
    upperTail = rtExp(logUpperTail);
  } else {
    // The tail itself goes into ln(1 - tail): through exp(ln tail) it would carry the rounding
    // of the logarithm, a relative |ln tail| 2^-53, into the small log of the other side.
    upperTail = erfcNonNegative(kSqrtHalf * u) / 2.0;
    logUpperTail = rtLogNormalRange(upperTail);  // the tail lies in [2.8e-7, 1/2]
  }
  // The logarithms of the inline kernel, which the batches of ivlNormalLogCdfInverseMills
  // vectorise: both tails are the same bits here and there. 1 - tail lies in [1/2, 1].
  const double logOtherTail = rtLog1pUnitRange(-upperTail);
  if (x <= 0) {
    *lower = logUpperTail;
    *upper = logOtherTail;
  } else {
    *upper = logUpperTail;
    *lower = logOtherTail;
  }
  return kIvlMillsOk;
}

double esmNormalQuantile(double p) {
  if (std::isnan(p) || p < 0.0 || p > 1.0) return kRtMissing;
  if (p == 0.0) return kQuantileAtZero;
  if (p == 1.0) return kQuantileAtOne;
  if (p < 1e-16) return farTailQuantile(p);
  const double q = p < 1.0 - p ? p : 1.0 - p;
  const double d = std::sqrt(-2.0 * std::log(q)) - 1.1774100225154747;
  double z = 0.0;
  if (q > 0.01) {
    z = d * polynomial(kQuantileN, d) / polynomial(kQuantileD, d);
  } else {
    const double e = 1.0 / d;
    z = d * polynomial(kQuantileN2, e) / polynomial(kQuantileD2, e);
  }
  return p > 0.5 ? z : -z;
}

double ivlLog1p(double x) { return std::log1p(x); }

int32_t ivlInverseMillsRatio(double x, double* out) {
  if (std::isnan(x)) {
    *out = kRtMissing;
    return kIvlMillsOk;
  }
  if (x > -5.0) {
    // phi / Phi directly: both are accurate here and Phi is at least 2.9e-7. Below 5 the
    // density's form that the batches of ivlNormalLogCdfInverseMills vectorise.
    *out = (x < 5.0 ? ivl_detail::normalDensityNear(x) : ivlNormalDensity(x)) / ivlNormalCdf(x);
    return kIvlMillsOk;
  }
  // phi(x) / Phi(x) = 1 / R(-x), with the continued fraction of the Mills ratio R, which keeps
  // its precision where Phi(x) underflows.
  double ratio = 0.0;
  const int32_t status = ivlMillsRatio(-x, &ratio);
  *out = std::isinf(x) ? HUGE_VAL : 1.0 / ratio;
  return status;
}

double ivlStirlingCorrection(double x) {
  const double s = 1.0 / (x * x);
  const double series = 0.08333333333333333 +
                        s * (-0.002777777777777778 +
                             s * (0.0007936507936507937 +
                                  s * (-0.0005952380952380953 +
                                       s * (0.0008417508417508417 + s * -0.0019175269175269176))));
  return series / x;
}

double ivlLogGamma(double x) {
  if (std::isnan(x) || x <= kRtSmallestNormalRounded) return kLogGammaError;
  if (std::fabs(x - 1.0) < kRtHalfEpsilonRounded || std::fabs(x - 2.0) < kRtHalfEpsilonRounded)
    return 0.0;
  if (x >= 15.0) {
    if (std::isinf(x)) return x;
    return kIvlLogSqrtTwoPi - x + (x - 0.5) * std::log(x) + ivlStirlingCorrection(x);
  }
  // Gamma(x) = r Gamma(b) with b in [1, 2].
  double r = 1.0;
  double b = x;
  while (b < 1.0) {
    r /= b;
    b += 1.0;
  }
  while (b > 2.0) {
    b -= 1.0;
    r *= b;
  }
  if (std::fabs(x - 0.5 - std::trunc(x)) < kRtHalfEpsilonRounded) {
    return std::log(r) + kLogGammaOfOneAndHalf;
  }
  double logGammaB = 0.0;
  if (b < 1.5) {
    const double c = b - 1.0;
    logGammaB = c * polynomial(kGammaP1, c) / polynomial(kGammaQ1, c);
  } else {
    const double c = b - 2.0;
    logGammaB = c * polynomial(kGammaP2, c) / polynomial(kGammaQ2, c);
  }
  return std::log(r) + logGammaB;
}

double ivlLogBeta(double a, double b) {
  // NaN fails the tests too; an infinite shape has no finite beta function either.
  if (!(a > 0.0 && b > 0.0) || std::isinf(a) || std::isinf(b)) return kLogBetaError;
  const double p = a < b ? a : b;
  const double q = a < b ? b : a;
  if (q < 15.0) return ivlLogGamma(q) + ivlLogGamma(p) - ivlLogGamma(p + q);
  return (p + q - 0.5) * ivlLog1p(-p / (p + q)) + p - p * std::log(q) + ivlLogGamma(p) +
         ivlStirlingCorrection(q) - ivlStirlingCorrection(p + q);
}

int32_t ivlIncompleteBeta(double x, double a, double b, double* out, double* density) {
  if (a > kLargestShape || b > kLargestShape) return kIvlBetaShapeTooLarge;
  // The negated tests also catch NaN arguments.
  if (!(x >= 0.0 && x <= 1.0 && a > 0.0 && b > 0.0)) {
    *out = -1.0;
    *density = 0.0;
    return kIvlBetaBadArgument;
  }
  if (x == 0.0 || x == 1.0) {
    *out = x;
    *density = 0.0;
    return kIvlBetaOk;
  }
  const double logDensity = (a - 1.0) * std::log(x) + (b - 1.0) * ivlLog1p(-x) - ivlLogBeta(a, b);
  if (logDensity < kRtExpUnderflowArgument) {
    *out = x > a / (a + b) ? 1.0 : 0.0;
    *density = 0.0;
    return kIvlBetaOk;
  }
  // The density overflows only in the spike of a shape below 1 at a subnormal x; it is then
  // given as the largest double, and the value is formed from r * density in logarithms.
  const bool densityOverflows = logDensity > kExpSafeLimit;
  *density = densityOverflows ? kRtLargestDouble : rtExp(logDensity);

  // Evaluate the fraction for the complement where x lies above the bulk of the distribution.
  const double spread = std::sqrt(a * b / (a + b + 1.0));
  const bool swapped = x * (a + b) > a + 2.0 * spread || 6.0 * x + x * (a + b) > 3.0 + a;
  const double p = swapped ? b : a;
  const double q = swapped ? a : b;
  const double r = swapped ? 1.0 - x : x;
  const double t = 1.0 - r;
  const bool shifted = p < 1.0;
  const double o = shifted ? p + 1.0 : p;

  double value = 0.0;
  double fraction = 0.0;
  if (betaContinuedFraction(o, q, r, t, &fraction)) {
    // Shifted (o = p + 1): o - 1 and o + q - 1 are taken as p and p + q, which they are; the
    // differences themselves would lose the low digits of a small p to the rounding of p + 1.
    const double scaled = shifted ? (t + (p + q) * r * fraction / o) / p : fraction / o;
    value = densityOverflows ? rtExp(std::log(r) + logDensity) * scaled : r * *density * scaled;
    if (swapped) value = 1.0 - value;
  } else if ((a > 5000.0 && b > 100.0) || (b > 5000.0 && a > 100.0)) {
    value = paulsonApproximation(x, a, b);
  } else {
    *out = -1.0;
    *density = 0.0;
    return kIvlBetaBadArgument;
  }
  *out = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
  return kIvlBetaOk;
}

double esmTwoSidedTProb(double x, int32_t n) {
  const double y = n / (x + n);
  double probability = 0.0;
  double density = 0.0;
  if (ivlIncompleteBeta(y, n / 2.0, 0.5, &probability, &density) != kIvlBetaOk) return -2.0;
  return probability;
}

double ivlTwoSidedPValue(double tValue, IvlTestReference reference, int32_t degreesOfFreedom) {
  if (!std::isfinite(tValue)) return kRtMissing;
  if (reference == IvlTestReference::kNormal) return ivlChiSquareUpperTail(tValue * tValue, 1.0);
  if (degreesOfFreedom < 1) return kRtMissing;
  const double p = esmTwoSidedTProb(tValue * tValue, degreesOfFreedom);
  return p < 0 ? kRtMissing : p;
}

double ivlFTailProb(double f, double d1, double d2) {
  if (!(f >= 0.0 && d1 > 0.0 && d2 > 0.0)) return -1.0;
  if (f == 0.0) return 1.0;
  const double y = d2 / (f * d1 + d2);
  if (y == 0.0) return 0.0;
  double probability = 0.0;
  double density = 0.0;
  if (ivlIncompleteBeta(y, d2 / 2.0, d1 / 2.0, &probability, &density) != kIvlBetaOk) return -2.0;
  return probability;
}
