// The bivariate normal distribution function by Gauss-Legendre quadrature of Plackett's
// identity dPhi2(x, y; r)/dr = phi2(x, y; r), in the two forms of Drezner and Wesolowsky:
//
// - |r| < 0.925: Phi2 is taken from r = 0, where it is Phi(x) Phi(y). With t = sin(theta),
//   dt / sqrt(1 - t^2) = d theta, so for the upper orthant U(h, k; r) = P(X > h, Y > k)
//     U = Phi(-h) Phi(-k) + 1/(2 pi) int_0^asin(r) exp(-(h^2 - 2 h k sin t + k^2) / (2 cos^2 t)) dt,
//   a smooth integrand on an interval away from the poles at +-pi/2.
// - |r| >= 0.925: Phi2 is taken from r = 1 (after reflecting k for r < 0), where U(h, k; 1) =
//   Phi(-max(h, k)). With x = sqrt(1 - t^2), the integral of phi2 from r to 1 is
//     1/(2 pi) int_0^a exp(-((h - k)^2 / x^2 + h k) / 2) g(x) dx,  a = sqrt(1 - r^2),
//   g(x) = exp(-h k x^2 / (2 (1 + s)^2)) / s, s = sqrt(1 - x^2). The first terms of g's Taylor
//   series, 1 + c x^2 (1 + d x^2) with c = (4 - h k) / 8 and d = (12 - h k) / 16, are
//   integrated in closed form (by parts, from int_0^a exp(-b^2/(2 x^2)) dx = a exp(-b^2/(2 a^2))
//   - b sqrt(2 pi) Phi(-b/a)); the small remainder by the rule.
//
// Both forms are exact to rounding where the integrand is smooth on the rule's scale and the
// sums do not cancel. Each evaluation states how far it trusts itself (the spread of the
// integrand's logarithm over the nodes, and how much the terms cancel); outside that region,
// in the far tails, it defers to the Owen's T evaluation, which is slower but holds there.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrtTwoPi = 2.5066282746310002;

// Positive halves of the Gauss-Legendre rules on [-1, 1] with 6, 12 and 20 nodes.
struct LegendreRule {
  int32_t half;
  double node[10];
  double weight[10];
};

constexpr LegendreRule kRule6{
    3,
    {0.93246951420315203, 0.66120938646626451, 0.23861918608319691},
    {0.17132449237917035, 0.36076157304813861, 0.46791393457269105}};
constexpr LegendreRule kRule12{
    6,
    {0.98156063424671925, 0.90411725637047486, 0.76990267419430469, 0.58731795428661745,
     0.36783149899818019, 0.12523340851146892},
    {0.047175336386511827, 0.10693932599531843, 0.16007832854334623, 0.20316742672306592,
     0.23349253653835481, 0.24914704581340279}};
constexpr LegendreRule kRule20{
    10,
    {0.99312859918509492, 0.96397192727791379, 0.91223442825132591, 0.83911697182221882,
     0.74633190646015079, 0.63605368072651503, 0.5108670019508271, 0.37370608871541956,
     0.22778585114164508, 0.076526521133497334},
    {0.017614007139152118, 0.040601429800386941, 0.062672048334109064, 0.083276741576704749,
     0.10193011981724044, 0.11819453196151842, 0.13168863844917663, 0.14209610931838205,
     0.14917298647260375, 0.15275338713072585}};

double phi(double x) { return ivlNormalCdf(x); }

constexpr double kEpsilon = 1.1102230246251565e-16;
// The largest relative error an evaluation may promise itself (the test bound is 1e-14).
constexpr double kTrusted = 5e-15;

// The largest spread of exp(lambda u)'s logarithm over [-1, 1] that each rule integrates to
// 1e-16 relative (the Gauss-Legendre error for exp grows as (spread / 2)^(2n) / (2n)!). The rule
// must also resolve the poles of 1 / cos^2 at theta = +-pi/2: on [0, asin r] their distance
// allows 6 nodes up to |r| = 0.3, 12 up to 0.75 and 20 up to 0.925 (the error falls as rho^-2n
// with rho the Bernstein ellipse through the pole: 18.6, 5.2 and 3.0 there).
constexpr double kSpread6 = 1.0;
constexpr double kSpread12 = 9.0;
constexpr double kSpread20 = 24.0;

// An upper-orthant probability with a bound on its relative error: the rounding of the terms
// (each exp(e) carries the relative error |e| eps of its rounded exponent; a term t contributes
// (1 + |e|) eps |t|, so cancelling terms count by their size, not by the result's) plus the
// rule's own error.
struct Evaluation {
  double value;
  double relativeError;
};

// e(s) = (s hk - hs) / (1 - s^2) along s = sin(theta) from 0 to r: its range, from the ends and
// the one stationary point s* = hk / (hs + sqrt(hs^2 - hk^2)) (|s*| <= 1) when it lies between.
struct Range {
  double low, high;
};

Range exponentRange(double hk, double hs, double r) {
  auto e = [&](double s) { return (s * hk - hs) / (1 - s * s); };
  Range range{std::min(e(0), e(r)), std::max(e(0), e(r))};
  if (hk != 0) {
    const double s = hk / (hs + std::sqrt(std::max(0.0, hs * hs - hk * hk)));
    if (s * r > 0 && std::fabs(s) < std::fabs(r)) {
      range.low = std::min(range.low, e(s));
      range.high = std::max(range.high, e(s));
    }
  }
  return range;
}

Evaluation fromZero(double h, double k, double r) {
  const double hk = h * k;
  const double hs = (h * h + k * k) / 2;
  const Range range = exponentRange(hk, hs, r);
  const double spread = range.high - range.low;
  const double ar = std::fabs(r);
  const LegendreRule& rule = spread <= kSpread6 && ar < 0.3      ? kRule6
                             : spread <= kSpread12 && ar < 0.75 ? kRule12
                                                                : kRule20;
  const double asr = std::asin(r);
  const double base = phi(-h) * phi(-k);
  // Beyond the rules' reach the integral may still be too small to matter: it is at most
  // |asin r| / (2 pi) exp(high), and the rule's error at most twice that.
  const double ruleError =
      spread <= kSpread20 ? 0 : 2 * std::fabs(asr) / kTwoPi * std::exp(range.high);
  double sum = 0, rounding = 0;
  for (int32_t i = 0; i < rule.half; ++i) {
    for (double side : {-1.0, 1.0}) {
      const double sn = std::sin(asr * (side * rule.node[i] + 1) / 2);
      const double e = (sn * hk - hs) / (1 - sn * sn);
      const double term = rule.weight[i] * std::exp(e);
      sum += term;
      rounding += (1 - e) * term;
    }
  }
  const double scale = std::fabs(asr) / (2 * kTwoPi);
  const double integral = sum * asr / (2 * kTwoPi);
  const double value = base + integral;
  if (!(value > 0)) return {0, INFINITY};
  return {value, (ruleError + kEpsilon * (2 * base + rounding * scale)) / value};
}

// The remainder int_0^a exp(-(bs / x^2 + hk) / 2) (g(x) - 1 - c x^2 (1 + d x^2)) dx by a rule.
double remainder(const LegendreRule& rule, double a, double bs, double hk, double c, double d,
                 double* rounding) {
  const double half = a / 2;
  double sum = 0;
  for (int32_t i = 0; i < rule.half; ++i) {
    for (double side : {-1.0, 1.0}) {
      const double x = half * (side * rule.node[i] + 1);
      const double xs = x * x;
      const double rs = std::sqrt(1 - xs);
      const double e = -(bs / xs + hk) / 2;
      const double g = std::exp(-hk * xs / (2 * (1 + rs) * (1 + rs))) / rs;
      const double term = half * rule.weight[i] * std::exp(e) * (g - (1 + c * xs * (1 + d * xs)));
      sum += term;
      *rounding += (1 + std::fabs(e) + std::fabs(hk) * xs / 2) * std::fabs(term);
    }
  }
  return sum;
}

Evaluation fromOne(double h, double k, double r) {
  if (r < 0) k = -k;
  const double hk = h * k;
  const double as = (1 - r) * (1 + r);
  const double a = std::sqrt(as);
  const double bs = (h - k) * (h - k);
  const double c = (4 - hk) / 8;
  const double d = (12 - hk) / 16;
  // The closed-form part, its two terms kept apart to measure their cancellation.
  const double exponent = (bs / as + hk) / 2;
  const double first =
      a * std::exp(-exponent) * (1 - c * (bs - as) * (1 - d * bs / 5) / 3 + c * d * as * as / 5);
  const double b = std::sqrt(bs);
  const double second = b == 0 ? 0
                               : std::exp(-hk / 2) * kSqrtTwoPi * phi(-b / a) * b *
                                     (1 - c * bs * (1 - d * bs / 5) / 3);
  double rounding = 0, ignored = 0;
  const double rest = remainder(kRule20, a, bs, hk, c, d, &rounding);
  const double coarse = remainder(kRule12, a, bs, hk, c, d, &ignored);
  const double integral = (first - second + rest) / kTwoPi;
  rounding = ((1 + std::fabs(exponent)) * std::fabs(first) + (1 + std::fabs(hk) / 2) * std::fabs(second) +
              rounding) / kTwoPi;
  double value = 0, baseMagnitude = 0;
  if (r > 0) {
    baseMagnitude = phi(-std::max(h, k));
    value = baseMagnitude - integral;
  } else {
    // U(h, k; r) = Phi(-h) - U(h, -k; -r): the reflected orthant's limit term is
    // Phi(-h) - Phi(-max(h, -k)), zero unless -k > h.
    if (k > h) baseMagnitude = phi(-h) + phi(-k);
    value = std::max(0.0, phi(-h) - phi(-k)) + integral;
  }
  if (!(value > 0)) return {0, INFINITY};
  const double ruleError = std::fabs(rest - coarse) / kTwoPi;
  return {value, (ruleError + kEpsilon * (2 * baseMagnitude + rounding)) / value};
}

// The upper orthant U(h, k; r) when one of the forms can promise it to kTrusted, else -1. For
// |r| < 0.925 the form from r = 0 is tried first and the one from r = +-1 where the first cancels
// (r < 0 with both limits in the upper tails: only the integral from r = -1 is free of
// cancellation there) or its rule falls short; the form from 0 has no rule for |r| >= 0.925.
double trustedUpperOrthant(double h, double k, double r) {
  if (std::fabs(r) >= 0.925) {
    const Evaluation e = fromOne(h, k, r);
    return e.relativeError <= kTrusted ? e.value : -1;
  }
  const Evaluation first = fromZero(h, k, r);
  if (first.relativeError <= kTrusted) return first.value;
  const Evaluation second = fromOne(h, k, r);
  return second.relativeError <= kTrusted ? second.value : -1;
}

}  // namespace

double dstBivariateNormalCdfLegendre(double x, double y, double rho, int32_t* status) {
  int32_t ignored = 0;
  if (status == nullptr) status = &ignored;
  if (!(std::fabs(rho) < 1) || std::isnan(x) || std::isnan(y))
    return dstBivariateNormalCdf(x, y, rho, status);
  const double value = trustedUpperOrthant(-x, -y, rho);
  if (value < 0) return dstBivariateNormalCdf(x, y, rho, status);
  *status = 0;
  return value;
}

// Diagnostics for the accuracy study: both forms' values and error bounds.
extern "C" void dstBivariateLegendreDiagnostics(double x, double y, double rho, double out[4]) {
  const Evaluation z = fromZero(-x, -y, rho);
  const Evaluation o = fromOne(-x, -y, rho);
  out[0] = z.value;
  out[1] = z.relativeError;
  out[2] = o.value;
  out[3] = o.relativeError;
}
