// The bivariate normal distribution function by Owen's (1956) reduction to T(h, a), with T
// from closed forms near a = 0 and a = 1, a series for small a and h, or quadrature; where one
// limit is (nearly) zero, direct quadrature of the conditional-probability integral.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kTolerance = kRtHalfEpsilonRounded;
// Compared with -z^2/2, so a limit counts as infinite once |z| passes about 36.65.
constexpr double kUnderflowHalfSquare = -671.6596179303228;

double phi(double x) { return ivlNormalCdf(x); }

// T(k, b) for 0 <= b <= 1.
double owenTSmall(double k, double b) {
  const double kk = k * k;
  // To first order in b the integrand stays at its u = 0 value, exp(-k^2/2), so the integral is
  // just b times it.
  if (b < 1e-12) return b * kInvTwoPi * std::exp(-kk / 2);
  if (std::fabs(b - 1) < 1e-12) {
    // At b = 1 the function has the closed form p (1 - p) / 2. It is the same for k and -k, and
    // the lower tail keeps p at most 1/2.
    const double p = phi(-std::fabs(k));
    const double d = b - 1;
    return p * (1 - p) / 2 + d * 0.07957747154594767 * (1 - d * (kk + 1)) * std::exp(-kk);
  }
  // Expands exp(x u^2) under the integral, giving the sum of x^j/j! I_j with I_j = int_0^b u^(2j)
  // / (1 + u^2) du. For k = 0 only I_0 remains and the result is atan(b) / (2 pi).
  if (b < 0.13 && std::fabs(k) < 3.5) {
    const double x = -kk / 2;
    double previous = std::atan(b);           // I_0
    double current = dstSeriesCorrection(b);  // I_1
    double sum = previous + x * current;
    double factor = x;  // x^j / j!
    double power = b;   // b^(2j - 1)
    for (int j = 2; j < 200; ++j) {
      power *= b * b;
      // From u^(2j) / (1 + u^2) = u^(2j-2) - u^(2j-2) / (1 + u^2), so I_j = b^(2j-1) / (2j-1) -
      // I_(j-1).
      const double next = power / (2 * j - 1) - current;
      previous = current;
      current = next;
      factor *= x / j;
      const double term = factor * current;
      sum += term;
      if (std::fabs(term) <= 1e-17 * std::fabs(sum)) break;
    }
    return std::exp(-kk / 2) * kInvTwoPi * sum;
  }
  if (-kk / 2 < kRtExpUnderflowArgument) return 0;
  // dstOwenTIntegrand reads only slot 4, which must hold k^2/2 and not k.
  double block[5] = {0, 0, 0, 0, kk / 2};
  QuadratureRecord q{};
  q.tolerance = kTolerance;
  q.lower = 0;
  q.upper = b;
  q.centre = std::min(2 / kk, b / 2);
  q.initialStep = 0.5;
  q.maxHalvings = 15;
  q.mode = kDstQuadratureInterval;
  q.convergenceTest = 1;
  q.userData = block;
  q.integrand = dstOwenTIntegrand;
  double value = 0;
  return dstAdaptiveIntegrate(&q, &value) == 0 ? value : 0;
}

// Owen's T(h, a): even in h, odd in a, with the reduction for |a| > 1.
double owenT(double h, double a) {
  const double sign = a < 0 ? -1 : 1;
  const double b = std::fabs(a);
  const double k = -std::fabs(h);
  double t = 0;
  if (b > 1) {
    const double ph = phi(k);
    const double pah = phi(b * k);
    // Swaps a slope above 1 for its reciprocal, which owenTSmall accepts. For h = 0, a = 2: 0.25 +
    // 0.25 - 0.25 - T(0, 0.5) = 0.25 - 0.0738 = 0.1762, which is atan(2) / (2 pi).
    t = ph / 2 + pah / 2 - ph * pah - owenTSmall(b * k, 1 / b);
  } else {
    t = owenTSmall(k, b);
  }
  return sign * t;
}

}  // namespace

// Returns a - atan(a). For small a the two nearly cancel (the difference is about a^3/3), so a
// rational function in a^2 replaces the subtraction up to |a| = 0.1.
double dstSeriesCorrection(double a) {
  if (std::fabs(a) > 0.1) return a - std::atan(a);
  const double s = a * a;
  return a * s *
         (2.3493704212828637 +
          s * (2.7858546371505435 + s * (0.7243488868906846 + s * 0.007414199328438176))) /
         (7.048111263848592 + s * (12.586430669759974 + s * (6.704285949637606 + s)));
}

// With the larger limit's variable at c - u, the normal density there times the conditional
// probability that the other variable stays below its limit. Slot 2 of the block is not read.
int dstConditionalIntegrand(double u, void* block, double* out) {
  const double* p = static_cast<const double*>(block);
  const double c = p[0];
  const double b = p[1];
  const double s = p[3];
  *out = std::exp(-(c - u) * (c - u) / 2) * phi(s * u + b) * kIvlInvSqrtTwoPi;
  return 0;
}

int dstOwenTIntegrand(double u, void* block, double* out) {
  const double k = static_cast<const double*>(block)[4];
  const double w = 1 + u * u;
  *out = std::exp(-k * w) * kInvTwoPi / w;
  return 0;
}

double dstBivariateNormalCdf(double x, double y, double rho, int32_t* status) {
  int32_t ignored = 0;
  if (status == nullptr) status = &ignored;
  // A correlation that is not a number is as invalid as one outside [-1, 1]; limits that are
  // not numbers have no probability.
  if (!(std::fabs(rho) <= 1)) {
    *status = 1;
    return -1;
  }
  if (std::isnan(x) || std::isnan(y)) {
    *status = 1;
    return kRtMissing;
  }
  const double g = std::min(x, y);
  const double h = std::max(x, y);
  const double r = rho;
  *status = 0;
  // Second-order expansion in r about the independent case, the product of the two marginals.
  if (std::fabs(r) < 1e-9)
    return phi(g) * phi(h) +
           r * kInvTwoPi * (1 + r * g * h / 2) * std::exp(-g * g / 2) * std::exp(-h * h / 2);
  // g is the smaller limit, so if it is hugely positive h is too. Infinite limits that get this
  // far stop at these two tests, before the divisions below.
  if (-g * g / 2 < kUnderflowHalfSquare) return g < 0 ? 0 : phi(h);
  if (-h * h / 2 < kUnderflowHalfSquare) return h < 0 ? 0 : phi(g);
  if (r == 1) return phi(g);
  if (r == -1) {
    // Here Y = -X, so the probability is P(-h <= X <= g), empty unless g + h > 0. For g = -1, h =
    // 2 it is about 0.136.
    if (g + h <= 0) return 0;
    return (dstErf(g * 0.7071067811865476) + dstErf(h * 0.7071067811865476)) / 2;
  }
  double value = 0;
  if (std::fabs(g) < 1e-12 && std::fabs(h) < 1e-12) {
    // Value at the origin plus the first-order slope in each limit. With r = 0.5 and both limits 0
    // it is 1/4 + 1/12 = 1/3.
    value = 0.25 + std::asin(r) * kInvTwoPi + (g + h) * 0.19947114020071635;
  } else if (std::fabs(g) >= 1e-12 && std::fabs(h) >= 1e-12) {
    const double q = std::sqrt(1 - r * r);
    const double ag = (h - r * g) / (g * q);
    const double ah = (g - r * h) / (h * q);
    // Owen's formula needs the extra 1/2 when the limits have opposite signs. For g = -1, h = 1, r
    // = 0.5 the two halves sum to 0.5, beta removes it, and 2 T(1, 1.732) remains.
    const double beta = g * h < 0 ? 0.5 : 0;
    value = phi(g) / 2 + phi(h) / 2 - owenT(g, ag) - owenT(h, ah) - beta;
  } else {
    // Exactly one limit is near zero here, so the slopes above would divide by almost nothing.
    // Separate roots avoid forming 1 - r^2, which loses digits near |r| = 1.
    const double w = 1 / std::sqrt(1 - r) / std::sqrt(1 + r);
    double block[4] = {h, w * (g - r * h), w, r * w};
    QuadratureRecord q{};
    q.tolerance = kTolerance;
    q.lower = 0;
    // The density factor peaks at u = h, so the centre follows h but stays positive and moderate.
    q.centre = std::clamp(h, 0.1, 10.0);
    q.initialStep = std::sqrt(1 - r * r);
    q.maxHalvings = 15;
    q.mode = kDstQuadratureHalfLine;
    q.convergenceTest = 1;
    q.userData = block;
    q.integrand = dstConditionalIntegrand;
    if (dstAdaptiveIntegrate(&q, &value) != 0) {
      *status = 1;
      value = -1;
    }
  }
  // Rounding in the subtractions above can leave a tiny negative value.
  return std::max(value, 0.0);
}
