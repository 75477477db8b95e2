// The bivariate normal distribution function by Gauss-Legendre quadrature of Plackett's
// identity dPhi2(x, y; r)/dr = phi2(x, y; r), in the two forms of Drezner and Wesolowsky:
//
// - |r| < 0.925: Phi2 is taken from r = 0, where it is Phi(x) Phi(y). With t = sin(theta),
//   dt / sqrt(1 - t^2) = d theta, so for the upper orthant U(h, k; r) = P(X > h, Y > k)
//     U = Phi(-h) Phi(-k) + 1/(2 pi) int_0^asin(r) exp(-(h^2 - 2 h k sin t + k^2) / (2 cos^2 t))
//     dt,
//   a smooth integrand on an interval away from the poles at +-pi/2.
// - |r| >= 0.925: Phi2 is taken from r = 1 (after reflecting k for r < 0), where U(h, k; 1) =
//   Phi(-max(h, k)). With x = sqrt(1 - t^2), the integral of phi2 from r to 1 is
//     1/(2 pi) int_0^a exp(-((h - k)^2 / x^2 + h k) / 2) g(x) dx,  a = sqrt(1 - r^2),
//   g(x) = exp(-h k x^2 / (2 (1 + s)^2)) / s, s = sqrt(1 - x^2). The first terms of g's Taylor
//   series, 1 + c x^2 (1 + d x^2) with c = (4 - h k) / 8 and d = (12 - h k) / 16, are
//   integrated in closed form (by parts, from int_0^a exp(-b^2/(2 x^2)) dx = a exp(-b^2/(2 a^2))
//   - b sqrt(2 pi) Phi(-b/a)); the small remainder by the rule.
//
// - r < 0, from r = -1, where U(h, k; -1) = P(h < X < -k): with t = -(1 - w^2) / (1 + w^2) the
//   integral of phi2 from -1 to r is 1/pi int_0^wr exp(L(w)) / (1 + w^2) dw (fromMinusOne). Both
//   terms are positive: this is the form where the one from 0 cancels (both limits in the upper
//   tails, where U is far below Phi(-h) Phi(-k)).
// - r > 0 in the tails, from r = 1 in u = 1/x^2: exp(-((h - k)^2 u0 + h k) / 2) / (h - k)^2
//   times int_0^infinity e^-v (slowly varying) dv, a Gauss-Laguerre integral.
// Where the exponent falls by hundreds over the interval (the tails), the Legendre forms run a
// composite 20-node rule on pieces over which it spreads at most 24.
//
// Each evaluation bounds its own relative error: the rounding of its terms (exp(e) carries
// |e| eps from its rounded exponent, and cancelling terms count by their size) and, for the
// Taylor remainder and the Laguerre integral, the difference from a 12-node rule. The first form
// that promises 5e-15 is taken, else one that promises 1e-12, else the Owen's T evaluation. In
// the far tails the accuracy is that of the normal distribution function and of the exponents
// themselves (about eps z^2 at Phi(z)): the function's own conditioning.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// sqrt(2 * 671.6596179303228): beyond it the reference returns its closed forms.
constexpr double kUnderflowLimit = 36.6513197014875;
constexpr double kSqrtTwoPi = 2.5066282746310002;

// Positive halves of the Gauss-Legendre rules on [-1, 1] with 6, 12 and 20 nodes.
struct LegendreRule {
  int32_t half;
  double node[10];
  double weight[10];
};

constexpr LegendreRule kRule6{3,
                              {0.93246951420315203, 0.66120938646626451, 0.23861918608319691},
                              {0.17132449237917035, 0.36076157304813861, 0.46791393457269105}};
constexpr LegendreRule kRule12{6,
                               {0.98156063424671925, 0.90411725637047486, 0.76990267419430469,
                                0.58731795428661745, 0.36783149899818019, 0.12523340851146892},
                               {0.047175336386511827, 0.10693932599531843, 0.16007832854334623,
                                0.20316742672306592, 0.23349253653835481, 0.24914704581340279}};
constexpr LegendreRule kRule20{
    10,
    {0.99312859918509492, 0.96397192727791379, 0.91223442825132591, 0.83911697182221882,
     0.74633190646015079, 0.63605368072651503, 0.5108670019508271, 0.37370608871541956,
     0.22778585114164508, 0.076526521133497334},
    {0.017614007139152118, 0.040601429800386941, 0.062672048334109064, 0.083276741576704749,
     0.10193011981724044, 0.11819453196151842, 0.13168863844917663, 0.14209610931838205,
     0.14917298647260375, 0.15275338713072585}};

// Gauss-Laguerre rules (weight e^-v on [0, infinity)) with 12 and 20 nodes.
struct LaguerreRule {
  int32_t size;
  double node[20];
  double weight[20];
};

constexpr LaguerreRule kLaguerre12{
    12,
    {0.11572211735802068, 0.61175748451513067, 1.5126102697764188, 2.8337513377435072,
     4.5992276394183485, 6.8445254531151773, 9.621316842456867, 13.006054993306348,
     17.116855187462256, 22.151090379397006, 28.487967250984, 37.09912104446692},
    {0.26473137105544319, 0.37775927587313798, 0.24408201131987756, 0.090449222211680931,
     0.020102381154634097, 0.0026639735418653159, 0.00020323159266299939, 8.3650558568197987e-6,
     1.6684938765409103e-7, 1.3423910305150041e-9, 3.0616016350350208e-12, 8.1480774674262417e-16}};
constexpr LaguerreRule kLaguerre20{
    20,
    {0.070539889691988753, 0.37212681800161144, 0.91658210248327356, 1.7073065310283439,
     2.7491992553094321,   4.0489253138508869,  5.6151749708616165,  7.4590174536710633,
     9.5943928695810968,   12.038802546964316,  14.81429344263074,   17.948895520519376,
     21.478788240285011,   25.451702793186906,  29.932554631700612,  35.013434240479,
     40.833057056728571,   47.619994047346502,  55.810795750063899,  66.524416525615754},
    {0.16874680185111386,    0.29125436200606828,    0.26668610286700129,
     0.16600245326950684,    0.074826064668792371,   0.024964417309283221,
     0.0062025508445722368,  0.0011449623864769082,  0.00015574177302781197,
     1.5401440865224916e-5,  1.0864863665179824e-6,  5.3301209095567148e-8,
     1.757981179050582e-9,   3.7255024025123209e-11, 4.7675292515781905e-13,
     3.3728442433624384e-15, 1.1550143395003988e-17, 1.5395221405823436e-20,
     5.2864427255691578e-24, 1.6564566124990233e-28}};

double phi(double x) { return ivlNormalCdf(x); }

constexpr double kEpsilon = 1.1102230246251565e-16;
// The largest relative error an evaluation may promise itself (the test bound is 1e-14).
constexpr double kTrusted = 2e-15;
// What a form may promise in the far tails and still be preferred to the Owen's T evaluation.
constexpr double kUsable = 1e-12;

// The largest spread of exp(lambda u)'s logarithm over [-1, 1] that each rule integrates to
// 1e-16 relative (the Gauss-Legendre error for exp grows as (spread / 2)^(2n) / (2n)!). The rule
// must also resolve the poles of 1 / cos^2 at theta = +-pi/2, near which exp(e) grows off the
// real line; measured against 50-digit values, relative 1e-15 holds with 6 nodes up to
// |r| = 0.1, 12 up to 0.6 and 20 up to 0.925 (the absolute accuracy of 1e-16 alone would allow
// 0.3 and 0.75 for the first two).
constexpr double kSpread6 = 0.5;
constexpr double kSpread12 = 6.0;
constexpr double kSpread20 = 24.0;

// An upper-orthant probability with a bound on its relative error: the rounding of the terms
// (each exp(e) carries the relative error |e| eps of its rounded exponent; a term t contributes
// (1 + |e|) eps |t|, so cancelling terms count by their size, not by the result's) plus the
// rule's own error.
struct Evaluation {
  double value;
  double relativeError;
};

// P(lower < Z < upper) for lower < upper from the tail on the side where both limits lie, so that
// two distribution function values near 1 are never subtracted; `magnitude` is the sum of the two
// terms subtracted.
double normalInterval(double lower, double upper, double* magnitude) {
  double a = 0, b = 0;
  if (lower > 0) {
    a = phi(-lower);
    b = phi(-upper);
  } else {
    a = phi(upper);
    b = phi(lower);
  }
  *magnitude = a + b;
  return a - b;
}

// The rule's error from the difference between it and a coarser rule: with errors falling as
// rho^-2n, the 20-node rule's error is about the 12-node one's to the power 40/24; 1.6 is the
// cautious side of that.
double ruleErrorFrom(double fine, double coarse, double scale) {
  if (!(scale > 0)) return INFINITY;
  const double relative = std::fabs(fine - coarse) / scale;
  return std::min(relative, std::pow(relative, 1.6)) * scale;
}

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

// e(theta) on [0, asin r] cut where it turns (theta* = asin s*) and then halved until each piece
// spreads at most kSpread20: the composite 20-node rule for the tails, where e falls by hundreds.
struct Piece {
  double lower, upper;
};

int32_t monotonePieces(double hk, double hs, double asr, Piece* pieces, int32_t capacity) {
  auto e = [&](double t) {
    const double s = std::sin(t);
    return (s * hk - hs) / (1 - s * s);
  };
  Piece stack[64];
  int32_t top = 0, count = 0;
  double turn = 0;
  if (hk != 0) {
    const double s = hk / (hs + std::sqrt(std::max(0.0, hs * hs - hk * hk)));
    const double t = std::asin(s);
    if (t * asr > 0 && std::fabs(t) < std::fabs(asr)) turn = t;
  }
  if (turn != 0) {
    stack[top++] = {turn, asr};
    stack[top++] = {0, turn};
  } else {
    stack[top++] = {0, asr};
  }
  while (top > 0) {
    const Piece p = stack[--top];
    if (std::fabs(e(p.upper) - e(p.lower)) <= kSpread20) {
      if (count == capacity) return -1;
      pieces[count++] = p;
    } else {
      if (top + 2 > 64) return -1;
      const double middle = (p.lower + p.upper) / 2;
      stack[top++] = {middle, p.upper};
      stack[top++] = {p.lower, middle};
    }
  }
  return count;
}

Evaluation fromZero(double h, double k, double r) {
  const double hk = h * k;
  const double hs = (h * h + k * k) / 2;
  const Range range = exponentRange(hk, hs, r);
  const double spread = range.high - range.low;
  const double ar = std::fabs(r);
  const LegendreRule& rule = spread <= kSpread6 && ar < 0.1    ? kRule6
                             : spread <= kSpread12 && ar < 0.6 ? kRule12
                                                               : kRule20;
  const double asr = std::asin(r);
  const double base = phi(-h) * phi(-k);
  Piece pieces[48];
  int32_t count = 1;
  pieces[0] = {0, asr};
  if (spread > kSpread20) {
    count = monotonePieces(hk, hs, asr, pieces, 48);
    if (count < 0) return {0, INFINITY};
  }
  double sum = 0, rounding = 0;
  for (int32_t p = 0; p < count; ++p) {
    const double half = (pieces[p].upper - pieces[p].lower) / 2;
    for (int32_t i = 0; i < rule.half; ++i) {
      for (double side : {-1.0, 1.0}) {
        const double sn = std::sin(pieces[p].lower + half * (side * rule.node[i] + 1));
        const double e = (sn * hk - hs) / (1 - sn * sn);
        const double term = half * rule.weight[i] * std::exp(e);
        sum += term;
        rounding += (1 - e) * std::fabs(term);
      }
    }
  }
  const double integral = sum / kTwoPi;
  const double value = base + integral;
  if (!(value > 0)) return {0, INFINITY};
  return {value, kEpsilon * (2 * base + rounding / kTwoPi) / value};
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

// The forms from r = +-1 end alike: the orthant's limit term less (r > 0) or plus (r < 0) the
// integral, with the rule's error and the rounding of both relative to the value. For r < 0,
// U(h, k; r) = Phi(-h) - U(h, -k; -r): the reflected orthant's limit term is
// Phi(-h) - Phi(-max(h, -k)) = P(h < Z < -k), zero unless -k > h (k already negated).
Evaluation fromLimitTerm(double h, double k, double r, double integral, double ruleError,
                         double rounding) {
  double value = 0, baseMagnitude = 0;
  if (r > 0) {
    baseMagnitude = phi(-std::max(h, k));
    value = baseMagnitude - integral;
  } else {
    const double base = k > h ? normalInterval(h, k, &baseMagnitude) : 0;
    value = base + integral;
  }
  if (!(value > 0)) return {0, INFINITY};
  return {value, (ruleError + kEpsilon * (2 * baseMagnitude + rounding)) / value};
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
  rounding = ((1 + std::fabs(exponent)) * std::fabs(first) +
              (1 + std::fabs(hk) / 2) * std::fabs(second) + rounding) /
             kTwoPi;
  return fromLimitTerm(h, k, r, integral, std::fabs(rest - coarse) / kTwoPi, rounding);
}

// The form from r = +-1 with the integral in u = 1/x^2: with u0 = 1/(1 - r^2) and
// u = u0 + 2 v / (h - k)^2,
//   int_0^a exp(-((h - k)^2 / x^2 + h k) / 2) g(x) dx
//     = exp(-((h - k)^2 u0 + h k) / 2) / (h - k)^2 int_0^infinity e^-v g(x) u^(-3/2) dv,
// whose integrand varies slowly where (h - k)^2 is large: the tails, where the integral is the
// whole probability and the Taylor split of fromOne leaves a remainder too large for its rule.
double laguerreSum(const LaguerreRule& rule, double u0, double bs, double hk, double* rounding) {
  double sum = 0;
  for (int32_t i = 0; i < rule.size; ++i) {
    const double u = u0 + 2 * rule.node[i] / bs;
    const double xs = 1 / u;
    const double s = std::sqrt(1 - xs);
    const double e = -hk * xs / (2 * (1 + s) * (1 + s));
    const double term = rule.weight[i] * std::exp(e) / (s * u * std::sqrt(u));
    sum += term;
    if (rounding != nullptr) *rounding += (2 + std::fabs(e)) * term;
  }
  return sum;
}

Evaluation fromOneInverse(double h, double k, double r) {
  if (r < 0) k = -k;
  const double hk = h * k;
  const double bs = (h - k) * (h - k);
  if (!(bs > 0)) return {0, INFINITY};
  const double u0 = 1 / ((1 - r) * (1 + r));
  const double lead = -(bs * u0 + hk) / 2;
  const double factor = std::exp(lead) / (bs * kTwoPi);
  double rounding = 0;
  const double sum = laguerreSum(kLaguerre20, u0, bs, hk, &rounding);
  const double coarse = laguerreSum(kLaguerre12, u0, bs, hk, nullptr);
  const double integral = factor * sum;
  const double ruleError = factor * ruleErrorFrom(sum, coarse, sum);
  rounding = factor * (rounding + (1 + std::fabs(lead)) * std::fabs(sum));
  return fromLimitTerm(h, k, r, integral, ruleError, rounding);
}

// The form from r = -1 for r < 0, free of cancellation: U(h, k; r) = P(h < X < -k) plus the
// integral of phi2 from -1 to r. With t = -(1 - w^2) / (1 + w^2), 1 - t^2 = 4 w^2 / (1 + w^2)^2
// and h^2 - 2 t h k + k^2 = ((h + k)^2 + w^2 (h - k)^2) / (1 + w^2), so that
//   int_{-1}^{r} phi2 dt = 1/pi int_0^{wr} exp(L(w)) / (1 + w^2) dw,
//   L(w) = -(h^2 + k^2) / 4 - (h + k)^2 / (8 w^2) - (h - k)^2 w^2 / 8,  wr^2 = (1 + r) / (1 - r),
// an integrand that vanishes to all orders at w = 0. The composite 20-node rule runs on pieces
// halved until L spreads at most kSpread20 over each (checked at the ends and the middle) and
// each is at most half as wide as its distance from w = 0;
// pieces on the rising side whose terms lie below the peak by more than e^-45 are dropped.
Evaluation fromMinusOne(double h, double k, double r) {
  const double a = (h + k) * (h + k) / 8;
  const double b = (h - k) * (h - k) / 8;
  const double c = -(h * h + k * k) / 4;
  const double wr = std::sqrt((1 + r) / (1 - r));
  auto exponent = [&](double w) {
    return w == 0 ? (a > 0 ? -INFINITY : c) : c - a / (w * w) - b * w * w;
  };
  // The largest exponent: at w* = (a / b)^(1/4) where L turns, or at the end.
  const double turn = b > 0 ? std::sqrt(std::sqrt(a / b)) : INFINITY;
  const double peak = exponent(std::min(turn, wr));
  Piece stack[64];
  Piece pieces[64];
  int32_t top = 0, count = 0;
  stack[top++] = {0, wr};
  while (top > 0) {
    const Piece p = stack[--top];
    const double middle = (p.lower + p.upper) / 2;
    const double e0 = exponent(p.lower), e1 = exponent(middle), e2 = exponent(p.upper);
    const double high = std::max({e0, e1, e2}), low = std::min({e0, e1, e2});
    // A piece whose terms lie e^-45 below the peak (and below e^-745) adds nothing.
    const bool negligible = high < peak - 45 && p.upper <= std::min(turn, wr);
    // exp(-a / w^2) is singular at w = 0: a piece keeps its width below half its distance from
    // there, so that the rule's ellipse stays clear of it.
    const bool graded = a == 0 || (p.lower > 0 && p.upper - p.lower <= p.lower / 2);
    if ((high - low <= kSpread20 && graded) || negligible) {
      if (count == 64) return {0, INFINITY};
      if (!negligible) pieces[count++] = p;
    } else {
      if (top + 2 > 64) return {0, INFINITY};
      stack[top++] = {middle, p.upper};
      stack[top++] = {p.lower, middle};
    }
  }
  double sum = 0, rounding = 0;
  for (int32_t p = 0; p < count; ++p) {
    const double half = (pieces[p].upper - pieces[p].lower) / 2;
    for (int32_t i = 0; i < kRule20.half; ++i) {
      for (double side : {-1.0, 1.0}) {
        const double w = pieces[p].lower + half * (side * kRule20.node[i] + 1);
        const double e = exponent(w);
        const double term = half * kRule20.weight[i] * std::exp(e) / (1 + w * w);
        sum += term;
        rounding += (2 + std::fabs(e)) * term;
      }
    }
  }
  constexpr double kPi = 3.141592653589793;
  double baseMagnitude = 0;
  const double base = -k > h ? normalInterval(h, -k, &baseMagnitude) : 0;
  const double value = base + sum / kPi;
  if (!(value > 0)) return {0, INFINITY};
  return {value, kEpsilon * (2 * baseMagnitude + rounding / kPi) / value};
}

// The upper orthant U(h, k; r) when one of the forms can promise it to kTrusted, else -1: the form
// from the nearer end of the correlation (from 0 below |r| = 0.925, where its rules resolve the
// poles, from +-1 above), then, where that one cancels (from 0 with r < 0 and both limits in the
// upper tails, where only the integral from r = -1 is free of cancellation) or its rule falls
// short, the form from +-1 in u = 1/x^2.
double trustedUpperOrthant(double h, double k, double r) {
  if (r < 0) {
    // From 0 unless it cancels; from -1 (free of cancellation: its error is the rounding of its
    // exponents, |e| eps, the function's own conditioning) otherwise.
    if (r > -0.925) {
      const Evaluation e = fromZero(h, k, r);
      if (e.relativeError <= kTrusted) return e.value;
    }
    const Evaluation e = fromMinusOne(h, k, r);
    return e.relativeError <= kUsable ? e.value : -1;
  }
  const Evaluation first = r < 0.925 ? fromZero(h, k, r) : fromOne(h, k, r);
  if (first.relativeError <= kTrusted) return first.value;
  const Evaluation second = fromOneInverse(h, k, r);
  if (second.relativeError <= kTrusted) return second.value;
  // In the far tails the exponents themselves carry |e| eps: the better form is kept while it
  // promises kUsable, which the Owen's T evaluation does not reach there (its formula subtracts
  // terms near Phi(min(x, y)) and its quadrature gives up on values below about 1e-30).
  const Evaluation& better = first.relativeError <= second.relativeError ? first : second;
  return better.relativeError <= kUsable ? better.value : -1;
}

}  // namespace

double dstBivariateNormalCdfLegendre(double x, double y, double rho, int32_t* status) {
  int32_t ignored = 0;
  if (status == nullptr) status = &ignored;
  // Argument errors, |rho| = 1, and limits beyond +-36.65 (where one factor underflows and the
  // value is 0 or Phi of the other limit) take the reference's own closed forms.
  if (!(std::fabs(rho) < 1) || !(std::fabs(x) < kUnderflowLimit) ||
      !(std::fabs(y) < kUnderflowLimit))
    return dstBivariateNormalCdf(x, y, rho, status);
  const double value = trustedUpperOrthant(-x, -y, rho);
  if (value < 0) return dstBivariateNormalCdf(x, y, rho, status);
  *status = 0;
  return value;
}
