// The bivariate normal distribution function by Gauss-Legendre quadrature of Plackett's
// identity dPhi2(x, y; r)/dr = phi2(x, y; r), in the two forms of Drezner and Wesolowsky:
//
// - |r| < 0.925: Phi2 is taken from r = 0, where it is Phi(x) Phi(y). With t = sin(theta),
//   dt / sqrt(1 - t^2) = d theta, so for the upper orthant U(h, k; r) = P(X > h, Y > k)
//     U = Phi(-h) Phi(-k) + 1/(2 pi) int_0^asin(r) exp(-(h^2 - 2 h k sin t + k^2) / (2 cos^2 t))
//     dt,
//   a smooth integrand on an interval away from the poles at +-pi/2.
// - r >= 0.925: Phi2 is taken from r = 1, where U(h, k; 1) = Phi(-max(h, k)). With
//   x = sqrt(1 - t^2), the integral of phi2 from r to 1 is
//     1/(2 pi) int_0^a exp(-((h - k)^2 / x^2 + h k) / 2) g(x) dx,  a = sqrt(1 - r^2),
//   g(x) = exp(-h k x^2 / (2 (1 + s)^2)) / s, s = sqrt(1 - x^2). The first terms of g's Taylor
//   series, 1 + c x^2 (1 + d x^2) with c = (4 - h k) / 8 and d = (12 - h k) / 16, are
//   integrated in closed form (by parts, from int_0^a exp(-b^2/(2 x^2)) dx = a exp(-b^2/(2 a^2))
//   - b sqrt(2 pi) Phi(-b/a)); the small remainder by the rule.
//
// - In w, with t = -(1 - w^2) / (1 + w^2), free of cancellation (integralInW): from r = -1 for
//   r < 0, where U(h, k; -1) = P(h < X < -k) and the integral of phi2 from -1 to r is
//   1/pi int_0^wr exp(L(w)) / (1 + w^2) dw (fromMinusOne); from r = 0 for r > 0, the integral of
//   phi2(h, -k) from -r to 0 (fromZeroInW). Both terms are positive: these are the forms where
//   the others cancel (from 0 with r < 0 and both limits in the upper tails, U far below
//   Phi(-h) Phi(-k); from 1 with r > 0 and U far below Phi(-max(h, k))), and they stay accurate
//   in the tails, where the Taylor terms of the form from 1 are poor and the form in theta has
//   the poles at +-pi/2 close to large exponents.
// Where the exponent falls by hundreds over the interval (the tails), the Legendre forms run a
// composite 20-node rule on pieces over which it spreads at most 24 and is monotone.
//
// Each evaluation bounds its own relative error: the rounding of its terms (exp(e) carries
// about |e| eps from its rounded exponent, and cancelling terms count by their size) and, for
// the Taylor remainder, the difference from a 12-node rule. The form from the nearer end is
// taken where it promises 2e-15, else the form in w where it promises 1e-12, else the Owen's T
// evaluation. In the far tails the accuracy is that of the normal distribution function and of
// the exponents themselves (about eps z^2 at Phi(z)): the function's own conditioning. Values
// below the smallest normal number keep the format's absolute resolution, and a value that
// rounds to 0 is returned as 0.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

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
// Where e turns inside the interval it is quadratic about its peak, which the rule resolves less
// well: exp(-q u^2) on [-1, 1] with its peak anywhere in it, to 1e-16 relative, wants q at most
// 4 with 20 nodes (q = 5: 1.3e-17; 6: 3.5e-16; 8: 5e-14); beyond it the interval is cut at the
// turn, where each side is monotone.
constexpr double kSpreadTurn20 = 4.0;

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

// e(s) = (s hk - hs) / (1 - s^2) along s = sin(theta) from 0 to r: its range, from the ends and
// the one stationary point s* = hk / (hs + sqrt(hs^2 - hk^2)) (|s*| <= 1) when it lies between.
struct Range {
  double low, high;
  bool turns;  // s* lies between 0 and r
};

Range exponentRange(double hk, double hs, double r) {
  auto e = [&](double s) { return (s * hk - hs) / (1 - s * s); };
  Range range{std::min(e(0), e(r)), std::max(e(0), e(r)), false};
  if (hk != 0) {
    const double s = hk / (hs + std::sqrt(std::max(0.0, hs * hs - hk * hk)));
    if (s * r > 0 && std::fabs(s) < std::fabs(r)) {
      range.low = std::min(range.low, e(s));
      range.high = std::max(range.high, e(s));
      range.turns = true;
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
  if (spread > kSpread20 || (range.turns && spread > kSpreadTurn20)) {
    count = monotonePieces(hk, hs, asr, pieces, 48);
    if (count < 0) return {0, INFINITY};
  }
  // hs - s hk in a form without cancellation, (h - k)^2 / 2 + hk (1 - s) for hk >= 0 and
  // (h + k)^2 / 2 + |hk| (1 + s) for hk < 0, over 1 - s^2 = (1 - s) (1 + s): as written, s hk - hs
  // and 1 - s^2 cancel near s = 1 and h = k (e.g. 17.6 s - 17.6 at s = 0.92), which multiplies the
  // rounding of e, and so exp(e)'s, by more than ten. e is then good to a few roundings, which
  // partly cancel over the nodes: |e| eps is counted for exp(e), as the measured errors bear out.
  const bool positive = hk >= 0;
  const double square = positive ? (h - k) * (h - k) / 2 : (h + k) * (h + k) / 2;
  const double sign = positive ? -1 : 1;
  const double ahk = std::fabs(hk);
  double sum = 0, rounding = 0;
  for (int32_t p = 0; p < count; ++p) {
    const double half = (pieces[p].upper - pieces[p].lower) / 2;
    for (int32_t i = 0; i < rule.half; ++i) {
      for (double side : {-1.0, 1.0}) {
        const double sn = std::sin(pieces[p].lower + half * (side * rule.node[i] + 1));
        const double e = -(square + ahk * (1 + sign * sn)) / ((1 - sn) * (1 + sn));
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
  // The 12-node rule's error is |rest - coarse|; with errors falling as rho^-2n the 20-node
  // rule's is about its power 40/24 in units of the remainder: 1.6 is the cautious side of that.
  // (Counting the 12-node error itself sent one point in twelve at rho = 0.97 to the slower form
  // in w, where this form was good to 2e-16.)
  const double difference = std::fabs(rest - coarse);
  const double relative = difference / std::fabs(rest);
  const double ruleError =
      relative < 1 ? std::pow(relative, 1.6) * std::fabs(rest) / kTwoPi : difference / kTwoPi;
  return fromLimitTerm(h, k, r, integral, ruleError, rounding);
}

// The integral of phi2 in w, free of cancellation: with t = -(1 - w^2) / (1 + w^2),
// 1 - t^2 = 4 w^2 / (1 + w^2)^2 and h^2 - 2 t h k + k^2 = ((h + k)^2 + w^2 (h - k)^2) / (1 + w^2),
// so that for 0 <= w0 < w1
//   int_{t(w0)}^{t(w1)} phi2(h, k; t) dt = 1/pi int_{w0}^{w1} exp(L(w)) / (1 + w^2) dw,
//   L(w) = -(h^2 + k^2) / 4 - (h + k)^2 / (8 w^2) - (h - k)^2 w^2 / 8,
// t(0) = -1, t(1) = 0: every term is positive. L rises to its one turn w* = ((h + k)^2 /
// (h - k)^2)^(1/4) and falls after it; exp(L) vanishes to all orders at w = 0, where L has its
// essential singularity. The composite 20-node rule runs on pieces halved until L spreads at most
// kSpread20 over each (checked at the ends and the middle) and each is at most half as wide as
// its distance from w = 0, so that the rule's ellipse stays clear of it. Pieces on either side
// of the turn whose terms all lie more than e^-50 below the peak are dropped. On the falling side
// (w <= 1) they hold at most e^(peak - 50), while the piece at the peak holds at least
// e^(peak - 1) / |L'|max with |L'| <= 2 b <= 1344 for limits within +-36.65: 7e-19 of it. On the
// rising side the terms fall towards w = 0 at least as fast as exp(-a / w^2), whose integral up to
// wd is (wd^3 / (2 a)) exp(-a / wd^2) to first order: about e^-50 of the part just above wd.
// The sum is scaled by e^-peak, so that it keeps its digits where the terms themselves would
// underflow (values below 1e-308).
struct WIntegral {
  double scaled;    // e^-peak int exp(L) / (1 + w^2) dw
  double rounding;  // eps times this bounds the rounding of `scaled`
  double peak;      // the largest L on [w0, w1]
  bool failed;      // more pieces than the stack holds
};

WIntegral integralInW(double h, double k, double w0, double w1) {
  const double a = (h + k) * (h + k) / 8;
  const double b = (h - k) * (h - k) / 8;
  const double c = -(h * h + k * k) / 4;
  auto exponent = [&](double w) {
    return w == 0 ? (a > 0 ? -INFINITY : c) : c - a / (w * w) - b * w * w;
  };
  const double turn = b > 0 ? std::sqrt(std::sqrt(a / b)) : INFINITY;
  const double peak = exponent(std::clamp(turn, w0, w1));
  Piece stack[64];
  Piece pieces[64];
  int32_t top = 0, count = 0;
  if (w0 < turn && turn < w1) {
    stack[top++] = {turn, w1};
    stack[top++] = {w0, turn};
  } else {
    stack[top++] = {w0, w1};
  }
  while (top > 0) {
    const Piece p = stack[--top];
    const double middle = (p.lower + p.upper) / 2;
    const double e0 = exponent(p.lower), e2 = exponent(p.upper);
    const double high = std::max(e0, e2), low = std::min(e0, e2);
    const bool negligible = high < peak - 50;
    const bool graded = a == 0 || (p.lower > 0 && p.upper - p.lower <= p.lower / 2);
    if ((high - low <= kSpread20 && graded) || negligible) {
      if (count == 64) return {0, 0, peak, true};
      if (!negligible) pieces[count++] = p;
    } else {
      if (top + 2 > 64) return {0, 0, peak, true};
      stack[top++] = {middle, p.upper};
      stack[top++] = {p.lower, middle};
    }
  }
  // exp(e - peak) carries the rounding of both exponents, (|e| + |peak|) eps <= 2 |e| eps.
  double sum = 0, rounding = 0;
  for (int32_t p = 0; p < count; ++p) {
    const double half = (pieces[p].upper - pieces[p].lower) / 2;
    for (int32_t i = 0; i < kRule20.half; ++i) {
      for (double side : {-1.0, 1.0}) {
        const double w = pieces[p].lower + half * (side * kRule20.node[i] + 1);
        const double e = exponent(w);
        const double term = half * kRule20.weight[i] * std::exp(e - peak) / (1 + w * w);
        sum += term;
        rounding += (2 + 2 * std::fabs(e)) * term;
      }
    }
  }
  return {sum, rounding, peak, false};
}

constexpr double kPi = 3.141592653589793;

// base + e^peak scaled / pi, both terms positive. The factor e^peak adds (1 + |peak|) eps. Below
// the smallest normal number the integral is taken as exp(peak + log(scaled / pi)), so that its
// rounding to the subnormal grid is the only loss: the format's own absolute resolution
// (2^-1074), which the relative claim does not count. Where base is 0 and the integral rounds
// to 0, the value is 0 to the format's resolution: an exact 0.
Evaluation positiveSum(double base, double baseMagnitude, const WIntegral& in) {
  if (in.failed || !(in.scaled > 0)) return {0, INFINITY};
  const double scale = std::exp(in.peak);
  const double integral = scale >= kRtSmallestNormal
                              ? scale * in.scaled / kPi
                              : std::exp(in.peak + std::log(in.scaled / kPi));
  const double value = base + integral;
  if (!(value > 0)) return base == 0 ? Evaluation{0, 0} : Evaluation{0, INFINITY};
  const double rounding = (in.rounding + (1 + std::fabs(in.peak)) * in.scaled) * (integral / in.scaled);
  return {value, kEpsilon * (2 * baseMagnitude + rounding) / value};
}

// The form from r = -1 for r < 0: U(h, k; r) = P(h < X < -k) plus the integral of phi2 from -1
// to r, w from 0 to wr, wr^2 = (1 + r) / (1 - r).
Evaluation fromMinusOne(double h, double k, double r) {
  const double wr = std::sqrt((1 + r) / (1 - r));
  double baseMagnitude = 0;
  const double base = -k > h ? normalInterval(h, -k, &baseMagnitude) : 0;
  return positiveSum(base, baseMagnitude, integralInW(h, k, 0, wr));
}

// The form from r = 0 for r > 0 in w: U(h, k; r) = Phi(-h) Phi(-k) plus the integral of
// phi2(h, k; t) from 0 to r, which is that of phi2(h, -k; t) from -r to 0: w from wr to 1,
// wr^2 = (1 - r) / (1 + r). Free of cancellation where the form from r = 1 subtracts nearly
// equal terms (both limits in the upper tails, U far below Phi(-max(h, k))), and graded towards
// the singularity at w = 0 (t = 1) that limits the form in theta near r = 1.
Evaluation fromZeroInW(double h, double k, double r) {
  const double wr = std::sqrt((1 - r) / (1 + r));
  const double base = phi(-h) * phi(-k);
  return positiveSum(base, base, integralInW(h, -k, wr, 1));
}

// The upper orthant U(h, k; r) when one of the forms can promise it to kTrusted, else -1: the form
// from the nearer end of the correlation (from 0 below |r| = 0.925, where its rules resolve the
// poles; from +-1 above), then, where that one cancels or its rule falls short, the form free of
// cancellation in w: from -1 for r < 0, from 0 for r > 0. In the far tails the exponents
// themselves carry |e| eps (the function's own conditioning): the better form is kept while it
// promises kUsable, which the Owen's T evaluation does not reach there (its formula subtracts
// terms near Phi(min(x, y)) and its quadrature gives up on values below about 1e-30).
double trustedUpperOrthant(double h, double k, double r) {
  const bool nearZero = std::fabs(r) < 0.925;
  Evaluation first{0, INFINITY};
  if (nearZero) first = fromZero(h, k, r);
  else if (r > 0) first = fromOne(h, k, r);
  if (first.relativeError <= kTrusted) return first.value;
  const Evaluation second = r < 0 ? fromMinusOne(h, k, r) : fromZeroInW(h, k, r);
  return second.relativeError <= kUsable ? second.value : -1;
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
