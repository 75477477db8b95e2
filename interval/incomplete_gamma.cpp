// The regularized incomplete gamma function with both tails and the gamma density: the power
// series (or, for huge shapes, a lower continued fraction) below the shape, Legendre's
// continued fraction above it, a corrected normal approximation for huge shapes near the mode,
// and a Stirling-form prefactor near the mode of a larger shape.
#include <cmath>
#include <cstdint>

#include "interval/probability.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace {

constexpr double kFailedTail = -2.0;
constexpr double kHugeShape = 1e9;
constexpr int kSeriesTerms = 2000;
constexpr int kLegendreSteps = 1001;
constexpr int kLowerFractionLastStep = 1000;
// Range kept for the previous numerator of the continued fractions: about 2^-511 .. 2^512.
constexpr double kRescaleLow = kRtSqrtSmallestRounded;
constexpr double kRescaleHigh = kRtSqrtLargestRounded;

int32_t failGamma(double* lower, double* upper, double* density) {
  *lower = kFailedTail;
  *upper = kFailedTail;
  *density = 0.0;
  return kIvlGammaFailed;
}

// e^v through the trapping exponential, without ever asking it for an overflow or a NaN.
double safeExp(double v) {
  if (v < kRtExpUnderflowArgument) return 0.0;
  if (v > kRtLogLargestDouble) return kRtLargestDouble;
  return rtExp(v);
}

// The convergents A_n/B_n of a continued fraction, A_n = A_(n-1) + alpha_n A_(n-2) and the
// same for B, kept in range by rescaling all four by a power of two.
struct Convergents {
  double aBefore, a, bBefore, b, previous;

  // When |A_(n-1)| leaves [2^-510, 2^510], all four are divided by 2^e, e the binary exponent
  // of A_(n-1).
  void rescale() {
    const double size = std::fabs(aBefore);
    if (size == 0.0 || (size >= kRescaleLow && size <= kRescaleHigh)) return;
    int exponent = 0;
    std::frexp(aBefore, &exponent);
    aBefore = std::ldexp(aBefore, -exponent);
    a = std::ldexp(a, -exponent);
    bBefore = std::ldexp(bBefore, -exponent);
    b = std::ldexp(b, -exponent);
  }

  // Takes the next partial numerator; true (with the value) once two convergents agree.
  bool step(double alpha, double* value) {
    const double nextA = a + alpha * aBefore;
    const double nextB = b + alpha * bBefore;
    aBefore = a;
    a = nextA;
    bBefore = b;
    b = nextB;
    rescale();
    const double current = a / b;
    if (kRtFiveHalfEpsilonRounded * current > std::fabs(current - previous)) {
      *value = current;
      return true;
    }
    previous = current;
    return false;
  }
};

// x S, S = 1/s + x/(s(s+1)) + x^2/(s(s+1)(s+2)) + ...: false when 2000 terms do not settle.
bool lowerSeries(double x, double s, double* value) {
  double term = 1.0 / s;
  double sum = term;
  for (int i = 1; i < kSeriesTerms; ++i) {
    term *= x / (s + i);
    sum += term;
    if (term / sum <= kRtFiveHalfEpsilonRounded) {
      *value = x * sum;
      return true;
    }
  }
  return false;
}

// Legendre's continued fraction 1/(1 + alpha_1/(1 + alpha_2/(1 + ...))) for the upper tail,
// alpha_(2j+1) = (j + 1 - s)/x, alpha_(2j+2) = (j + 1)/x.
bool upperFraction(double x, double s, double* value) {
  Convergents fraction{0.0, 1.0, 1.0, 1.0, 1.0};
  for (int i = 1; i <= kLegendreSteps; ++i) {
    const int j = (i - 1) / 2;
    const double alpha = (i % 2 == 1) ? (j + 1 - s) / x : (j + 1) / x;
    if (fraction.step(alpha, value)) return true;
  }
  return false;
}

// The lower continued fraction for huge shapes; its value is the series' x S.
bool lowerFraction(double x, double s, double* value) {
  Convergents fraction{x / s, x / s, 1.0, 1.0 - x / (s + 1.0), 0.0};
  fraction.previous = fraction.a / fraction.b;
  for (int i = 2; i <= kLowerFractionLastStep; ++i) {
    const double denominator = (s + i - 1.0) * (s + i);
    const double v =
        (i % 2 == 0) ? x * (i / 2) / denominator : -x * (s + (i - 1) / 2) / denominator;
    if (fraction.step(v, value)) return true;
  }
  return false;
}

// Wilson-Hilferty normal approximation with its first correction term, for shapes >= 1e9 near
// the mode. Writes both tails (they sum to exactly 1).
void hugeShapeNormal(double s, double g, double* lower, double* upper) {
  const double nineS = 9.0 * s;
  const double r = (std::cbrt(g) - 1.0 + 1.0 / nineS) * std::sqrt(nineS);
  const double t = r * r;
  const double phi = kIvlInvSqrtTwoPi * safeExp(-t / 2.0);
  const double c =
      phi * (0.25 * r * (t / 3.0 - 1.0) - (7.0 - t * (4.0 + t)) / (15.0 * std::sqrt(nineS))) /
      nineS;
  double smaller = 0.0;
  bool upperIsSmaller = false;
  if (r > 0) {
    smaller = ivlNormalCdf(-r) - c;
    upperIsSmaller = true;
  } else {
    smaller = ivlNormalCdf(r) + c;
  }
  // The tail of the approximation is the smaller one near its end: clamp it, derive the other.
  smaller = smaller < 0.0 ? 0.0 : (smaller > 1.0 ? 1.0 : smaller);
  if (upperIsSmaller) {
    *upper = smaller;
    *lower = 1.0 - smaller;
  } else {
    *lower = smaller;
    *upper = 1.0 - smaller;
  }
}

}  // namespace

int32_t ivlIncompleteGamma(double x, double a, double* lower, double* upper, double* density) {
  // The negated tests also send NaN arguments (missing values among them) to failure.
  if (!(a >= 0.0) || !(x >= 0.0) || std::isinf(a)) return failGamma(lower, upper, density);
  if (a == 0.0) {
    *lower = 1.0;
    *upper = 0.0;
    *density = 0.0;
    return kIvlGammaOk;
  }
  if (x == 0.0) {
    *lower = 0.0;
    *upper = 1.0;
    *density = a == 1.0 ? 1.0 : 0.0;
    return kIvlGammaOk;
  }
  if (std::isinf(x)) {
    *lower = 1.0;
    *upper = 0.0;
    *density = 0.0;
    return kIvlGammaOk;
  }

  // Shapes below 1 are shifted by one for the lower form (the series of shape a + 1, plus the
  // density term). The upper form takes shape a as it is: Legendre's fraction converges for
  // any shape once x > 1, while the shifted upper tail would be the difference of two nearly
  // equal terms, losing a factor of about x / a (1e-10 relative at x = 700 for a = 1/2).
  const bool lowerForm = a < 1.0 ? x <= a + 1.0 : (x <= a || x <= 1.0);
  const bool shifted = a < 1.0 && lowerForm;
  const double s = shifted ? a + 1.0 : a;
  const double g = x / s;

  // h = ln(x^(s-1) e^(-x) / Gamma(s)); near the mode of a larger shape in Stirling's form,
  // which avoids the cancellation of (s - 1) ln x against x and ln Gamma(s).
  double h = 0.0;
  if (s < 10.0 || std::fabs(g - 1.0) > 0.3) {
    h = (s - 1.0) * std::log(x) - x - ivlLogGamma(s);
  } else {
    // s - x is exact here (x within 30% of s), and ln g is taken as ln(1 + (x - s)/s), so that
    // neither the rounding of s against the constant nor that of g is multiplied by s.
    h = (s - x) - kIvlLogSqrtTwoPi + (s - 1.0) * std::log1p((x - s) / s) - 0.5 * std::log(s) -
        ivlStirlingCorrection(s);
  }

  double fraction = 0.0;
  if (s >= kHugeShape) {
    if (std::fabs(x - s) <= 0.7 * std::sqrt(s) + 0.02 * s) {
      hugeShapeNormal(s, g, lower, upper);
      *density = h < -kRtLogLargestDouble ? 0.0 : safeExp(h);
      return kIvlGammaOk;
    }
    const bool settled =
        lowerForm ? lowerFraction(x, s, &fraction) : upperFraction(x, s, &fraction);
    if (!settled) return failGamma(lower, upper, density);
  } else {
    const bool settled = lowerForm ? lowerSeries(x, s, &fraction) : upperFraction(x, s, &fraction);
    if (!settled) return failGamma(lower, upper, density);
  }

  // d is the lower tail in the lower form and the upper tail in the upper form, for shape s.
  double d = fraction > 0.0 ? safeExp(std::log(fraction) + h) : 0.0;
  double gammaDensity =
      h < -kRtLogLargestDouble ? 0.0 : (h > kRtLogLargestDouble ? kRtLargestDouble : safeExp(h));
  if (shifted) {
    // P(a, x) = P(a + 1, x) + x^a e^(-x) / Gamma(a + 1), and the density of shape a is that of
    // shape a + 1 times a / x.
    d += gammaDensity;
    gammaDensity = gammaDensity * a / x;
  }
  d = d < 0.0 ? 0.0 : (d > 1.0 ? 1.0 : d);
  *lower = lowerForm ? d : 1.0 - d;
  *upper = lowerForm ? 1.0 - d : d;
  *density = gammaDensity;
  return kIvlGammaOk;
}
