// The distributions with a cached set-up: gamma (Cheng's GB for shape > 1, a two-part rejection
// for shape <= 1) with Erlang, chi-square, Student t and negative binomial on it; beta
// (Atkinson and Whittaker's switching algorithm, Cheng's BB and BC) with F on it; binomial
// (normal approximation or inversion) and Poisson (inversion, search from the mode, or the
// normal approximation). Parameters that are not finite numbers give the missing value.
#include <algorithm>
#include <cmath>

#include "random/variates.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// The natural logarithm of 4, used in the acceptance test for gamma shapes above 1.
constexpr double kLog4 = 1.3862943611198906;
// Rounding can leave a summed distribution just short of 1, so the inversion loops stop at this
// bound instead of waiting for a sum that never reaches u.
constexpr double kBound = 0.9999999999999999;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLargest = kRtLargestDouble;

double uniform(RandomStream* s) { return s->draw(s->state); }

// Fills only the fields that the branch for this shape reads, so it must split at a > 1 exactly as
// gamma does. The integer part is capped because casting a larger double to int32_t is undefined.
void gammaSetUp(GammaCache& g, double a) {
  g.shape = a;
  g.integerPart = a >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(std::floor(a));
  g.fraction = a - g.integerPart;
  if (a > 1) {
    g.d = 1 / std::sqrt(2 * a - 1);
    g.b = a - kLog4;
    g.c = 1 / g.d + a;
  } else {
    g.fractionLess1 = g.fraction - 1;
    if (g.fraction != 0) g.inverseFraction = 1 / g.fraction;
    // The chance of proposing from the piece below 0.5 instead of the exponential tail above it;
    // 0.6065 is exp(-0.5). For a shape of 0.5 it is 0.5 / 0.8033, about 0.62.
    g.leftProbability = 0.5 / (0.606530659712633 * g.fraction + 0.5);
  }
}

double gamma(RandomStream* s, double a) {
  GammaCache& g = s->gammaCache;
  // The stream remembers one shape, so a repeated shape skips the set-up while alternating shapes
  // redo it on each draw.
  if (a != g.shape) gammaSetUp(g, a);
  if (a > 1) {
    for (;;) {
      const double u1 = uniform(s);
      const double u2 = uniform(s);
      // A logistic variate scaled by d; y = a * exp(v) is the candidate, and a rejected one costs
      // two fresh uniforms.
      const double v = std::log(u1 / (1 - u1)) * g.d;
      const double y = a * std::exp(v);
      if ((g.b - y) + v * g.c >= std::log(u2 * (u1 * u1))) return y;
    }
  }
  double x = 0;
  // Reached with a fraction only for shapes below 1. The left piece proposes by a power of u2 and
  // is kept with probability exp(-x); the tail proposes from 0.5 upward and is kept with
  // probability (2x)^(fraction - 1), which is at most 1 there.
  if (g.fraction != 0) {
    double e = 0;
    double u3 = 0;
    do {
      const double u1 = uniform(s);
      const double u2 = uniform(s);
      u3 = uniform(s);
      if (u1 > g.leftProbability) {
        x = 0.5 - std::log(u2);
        e = std::pow(x + x, g.fractionLess1);
      } else {
        x = 0.5 * std::pow(u2, g.inverseFraction);
        e = std::exp(-x);
      }
    } while (e < u3);
  }
  // Shape 1 has no fraction, so x stays 0 and one factor gives -log(u), an exponential variate.
  // Below 1 the loop does not run and the product adds nothing.
  double product = 1;
  for (int32_t i = 0; i < g.integerPart; ++i) product *= uniform(s);
  return x - std::log(product);
}

}  // namespace

double dstDrawGamma(RandomStream* s, double shape) {
  if (!std::isfinite(shape)) return kRtMissing;
  return gamma(s, shape);
}

double dstDrawErlang(RandomStream* s, int32_t k) { return gamma(s, k); }

double dstDrawChiSquare(RandomStream* s, double df) {
  if (!(df > 0) || !std::isfinite(df)) return kRtMissing;
  // A chi-square variate is twice a gamma variate of half the degrees of freedom: df = 3 draws
  // with shape 1.5.
  return 2 * gamma(s, df * 0.5);
}

double dstDrawT(RandomStream* s, double df) {
  if (!(df >= 0.1) || !std::isfinite(df)) return kRtMissing;
  // The normal is drawn before the gamma. Swapping them would change the results a given seed
  // produces.
  const double z = dstDrawNormal(s);
  const double g = gamma(s, df * 0.5);
  return z / std::sqrt(2 * g / df);
}

double dstDrawNegBinomial(RandomStream* s, double p, double n) {
  if (!(p > 0 && p <= 1) || !(n > 0) || !std::isfinite(n)) return kRtMissing;
  if (p == 1) return 0;
  // A Poisson whose mean is itself gamma distributed is negative binomial. With p = 0.25 and g = 2
  // the mean is 0.75 * 2 / 0.25 = 6.
  const double g = gamma(s, n);
  return dstDrawPoisson(s, (1 - p) * g / p);
}

// ---- Beta ----

namespace {

enum BetaBranch { kSwitching, kBB, kBC, kPower, kNone };

// Parameters equal to 1 are taken out first, so the later branches can rely on strict
// inequalities; kBC is left with one parameter below 1 and the other above.
BetaBranch branchOf(double a, double b) {
  if (!(a > 0 && b > 0) || !std::isfinite(a) || !std::isfinite(b)) return kNone;
  if (a == 1 || b == 1) return kPower;
  if (a < 1 && b < 1) return kSwitching;
  if (a > 1 && b > 1) return kBB;
  return kBC;
}

// The slots of v mean something different in each branch, so a sampler must only see values set up
// for its own branch. The pair (a, b) fixes the branch, which makes it a sufficient cache key.
void betaSetUp(BetaCache& c, double a, double b, BetaBranch branch) {
  c.a = a;
  c.b = b;
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  double* v = c.v;
  switch (branch) {
    case kSwitching: {
      // The point t where the two proposal pieces meet; v[1] is the probability of the left one.
      // For a = b both come to 0.5.
      const double t = 1 / (std::sqrt((1 - b) * b / a / (1 - a)) + 1);
      v[0] = t;
      v[1] = b * t / ((1 - t) * a + b * t);
      v[2] = 1 / a;
      v[3] = 1 / b;
      break;
    }
    case kBB: {
      const double s2 = lo + hi;
      // Both parameters exceed 1, so numerator and denominator are positive. For 2 and 3 this is
      // sqrt(3 / 7), about 0.655.
      const double bt = std::sqrt((s2 - 2) / (hi * 2 * lo - s2));
      v[0] = s2;
      v[1] = bt;
      v[2] = 1 / bt + lo;
      break;
    }
    case kBC: {
      const double s2 = lo + hi;
      const double bt = 1 / lo;
      const double delta = 1 - lo + hi;
      v[0] = s2;
      v[1] = bt;
      v[2] = (0.0416666667 * lo + 0.0138888889) * delta / (bt * hi - 0.777777778);
      v[3] = (0.25 / delta + 0.5) * lo + 0.25;
      // Together with v[2], a bound that lets betaBC reject many candidates without a logarithm.
      v[4] = kRtLogLargestDouble - std::log(hi);
      // Above this exponent, exp(vv) * hi would overflow a double.
      break;
    }
    case kPower:
      v[0] = a == 1 ? 1 / b : 1 / a;
      break;
    case kNone:
      break;
  }
}

double betaSwitching(RandomStream* s, double a, double b, const double* v) {
  const double t = v[0];
  const double p = v[1];
  for (;;) {
    const double u1 = uniform(s);
    const double e = -std::log(uniform(s));
    if (u1 <= p) {
      const double x = std::pow(u1 / p, v[2]) * t;
      // Since log(1 + z) <= z, passing this test implies passing the next one, so it accepts early
      // without the logarithm. The right piece uses the same pair of tests.
      if (e >= (t - x) * (1 - b) / (1 - t)) return x;
      if (e >= (1 - b) * std::log((1 - x) / (1 - t))) return x;
    } else {
      const double x = 1 - std::pow((1 - u1) / (1 - p), v[3]) * (1 - t);
      const double y = x / t;
      if (e >= (y - 1) * (1 - a)) return x;
      if (e >= (1 - a) * std::log(y)) return x;
    }
  }
}

double betaBB(RandomStream* s, double a, double lo, double hi, const double* v) {
  const double s2 = v[0];
  const double bt = v[1];
  const double gm = v[2];
  double w = 0;
  for (;;) {
    const double u1 = uniform(s);
    const double u2 = uniform(s);
    const double vv = std::log(u1 / (1 - u1)) * bt;
    w = std::exp(vv) * lo;
    const double z = u2 * (u1 * u1);
    const double r = vv * gm - 1.38629436;
    const double ss = r - w + lo;
    if (ss + 2.60943791 > 5 * z) break;
    const double t = std::log(z);
    if (ss >= t) break;
    if (r + std::log(s2 / (w + hi)) * s2 >= t) break;
  }
  // The candidate was built for the smaller parameter; when a is the larger one, the complement is
  // returned.
  return a == lo ? w / (w + hi) : hi / (w + hi);
}

double betaBC(RandomStream* s, double a, double lo, double hi, const double* v) {
  const double s2 = v[0];
  const double bt = v[1];
  const double k1 = v[2];
  const double k2 = v[3];
  const double limit = v[4];
  double w = 0;
  for (;;) {
    const double u1 = uniform(s);
    const double u2 = uniform(s);
    const double y = u1 / (1 - u1);
    double z = 0;
    if (u1 < 0.5) {
      z = u1 * (u1 * u2);
      if (k1 <= 0.25 * u2 + z - u1 * u2) continue;
    } else {
      z = u1 * u1 * u2;
      // Candidates with a small z are accepted at once, so only w is still needed.
      if (z <= 0.25) {
        const double vv = std::log(y) * bt;
        w = vv > limit ? kLargest : std::exp(vv) * hi;
        break;
      }
      if (z >= k2) continue;
    }
    const double vv = std::log(y) * bt;
    if (vv > limit) {
      w = kLargest;
      if (std::log(z) <=
          (vv + std::log(s2 / (kLargest + lo) + kRtSmallestNormalRounded)) * s2 - 1.38629436)
        break;
    } else {
      w = std::exp(vv) * hi;
      if (std::log(z) <= (vv + std::log(s2 / (lo + w))) * s2 - 1.38629436) break;
    }
  }
  // kLargest marks a w that would have overflowed, and the ratio is then replaced by its limit, 1
  // or 0.
  if (a == hi) return w == kLargest ? 1.0 : w / (lo + w);
  return w == kLargest ? 0.0 : lo / (lo + w);
}

}  // namespace

double dstDrawBeta(RandomStream* s, double a, double b) {
  const BetaBranch branch = branchOf(a, b);
  if (branch == kNone) return kRtMissing;
  BetaCache& c = s->betaCache;
  if (a != c.a || b != c.b) betaSetUp(c, a, b, branch);
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  switch (branch) {
    case kSwitching:
      return betaSwitching(s, a, b, c.v);
    case kBB:
      return betaBB(s, a, lo, hi, c.v);
    case kBC:
      return betaBC(s, a, lo, hi, c.v);
    // Only kPower gets here, as kNone has already returned. One uniform is inverted: u^(1/b)
    // subtracted from 1 when a is 1, u^(1/a) when b is 1.
    default: {
      const double u = uniform(s);
      if (a == 1 && b == 1) return u;
      if (a == 1) return 1 - std::pow(u, c.v[0]);
      return std::pow(u, c.v[0]);
    }
  }
}

double dstDrawF(RandomStream* s, double a, double b) {
  if (!(a > 0 && b > 0) || !std::isfinite(a) || !std::isfinite(b)) return kRtMissing;
  const double x = dstDrawBeta(s, a * 0.5, b * 0.5);
  if (x == 1) return 0;
  // Turns the beta variate into an F variate: a = 4, b = 10 and x = 0.5 give 10 * 0.5 / 4 / 0.5 =
  // 2.5.
  return b * x / a / (1 - x);
}

// ---- Binomial ----

double dstDrawBinomial(RandomStream* s, int32_t n, double p) {
  if (!(p >= 0 && p <= 1) || n < 0) return kRtMissing;
  BinomialCache& c = s->binomialCache;
  // The normal approximation needs many trials and more than 5 expected successes and failures.
  // With n = 400, p = 0.1 qualifies, but p = 0.01 expects only 4 successes and goes to inversion.
  const bool normal = n > 300 && n * p > 5 && n * (1 - p) > 5;
  if (p != c.p || n != c.n) {
    c.p = p;
    c.n = n;
    if (normal) {
      c.mean = n * p;
      c.sd = std::sqrt((1 - p) * c.mean);
    } else {
      // Inversion works with the rarer outcome, so for p > 0.5 it counts failures. For n = 10 and
      // p = 0.8, r is 0.2, p0 is 0.8^10 = 0.107 and ratio is 0.25.
      const double r = p <= 0.5 ? p : 1 - p;
      c.p0 = p <= 0.5 ? std::exp(std::log(1 - p) * n) : std::exp(std::log(p) * n);
      c.ratio = r / (1 - r);
      c.ratioTimes = (n + 1.0) * c.ratio;
    }
  }
  if (normal) {
    for (;;) {
      const double u1 = uniform(s);
      const double u2 = uniform(s);
      const double k =
          std::trunc((0.5 + c.mean) + std::sqrt(-2 * std::log(u1)) * std::cos(kTwoPi * u2) * c.sd);
      // The normal curve reaches beyond the possible counts, so such values are drawn again.
      if (k >= 0 && k <= n) return k;
    }
  }
  if (c.p0 < 2.2250738585072018e-307) return kRtMissing;
  const double u = uniform(s);
  int32_t k = 0;
  double point = c.p0;
  double cumulative = c.p0;
  while (cumulative < u && cumulative <= kBound && point >= 2.2250738585072018e-307) {
    ++k;
    // Steps from P(k - 1) to P(k). In the example above the first factor is 2.75 - 0.25 = 2.5,
    // giving 0.268.
    point *= c.ratioTimes / k - c.ratio;
    cumulative += point;
  }
  // For p > 0.5, k counted failures, so it is turned back into successes.
  return p > 0.5 ? n - k : k;
}

// ---- Poisson ----

namespace {

void poissonSetUp(PoissonCache& c, double mean) {
  c.mean = mean;
  // From 85 on the normal approximation needs only the mean, so the tables are left alone.
  if (mean >= 85) {
    c.method = 2;
    return;
  }
  const double m = std::floor(mean);
  c.mode = m;
  c.bound = kBound;
  c.expFraction = std::exp(m - mean);
  c.expMinusMean = std::exp(-mean);
  // Method 1 searches from the whole part of the mean, method 0 inverts from 0. A mean of 3.5 uses
  // method 0, while 3 and 10.4 use method 1.
  c.method = mean >= 8 || m == mean ? 1 : 0;
  double point = std::exp(-m);
  double cumulative = point;
  // Builds P(m) and P(at most m) for a Poisson whose mean is the whole part m, the starting point
  // of the search.
  for (int32_t j = 1; j <= static_cast<int32_t>(m); ++j) {
    point *= m / j;
    cumulative += point;
  }
  c.cumulativeAtMode = cumulative;
  c.pointAtMode = point;
}

// Inversion from 0 with P(0) given.
double poissonInversion(RandomStream* s, double mean, double p0) {
  const double u = uniform(s);
  int32_t j = 0;
  double point = p0;
  double cumulative = point;
  while (cumulative < u && cumulative <= kBound && point >= kRtHalfEpsilonRounded) {
    ++j;
    point *= mean / j;
    cumulative += point;
  }
  return j;
}

}  // namespace

double dstDrawPoisson(RandomStream* s, double mean) {
  if (!(mean >= 0) || !std::isfinite(mean)) return kRtMissing;
  PoissonCache& c = s->poissonCache;
  if (mean != c.mean) poissonSetUp(c, mean);
  if (c.method == 2) {
    const double u1 = uniform(s);
    const double u2 = uniform(s);
    // The 0.5 before floor rounds to the nearest count, and max turns results below zero into 0.
    return std::max(0.0, std::floor((0.5 + mean) +
                                    std::sqrt(-2 * mean * std::log(u1)) * std::cos(kTwoPi * u2)));
  }
  if (c.method == 0) return poissonInversion(s, mean, c.expMinusMean);
  const double m = c.mode;
  const double u = uniform(s);
  double k = m;
  double cumulative = c.cumulativeAtMode;
  double point = c.pointAtMode;
  if (cumulative >= u) {
    while (k > 0) {
      // Removing P(k) leaves the probability of at most k - 1; once u lies above that, k is the
      // answer.
      cumulative -= point;
      if (u > cumulative) break;
      point = point * k / m;
      k -= 1;
    }
  } else {
    do {
      k += 1;
      point *= m / k;
      cumulative += point;
    } while (cumulative < u && cumulative < kBound && point > kRtHalfEpsilonRounded);
  }
  if (m == mean) return k;
  // The search covered only the whole part of the mean. Independent Poisson variates add up, so
  // 10.4 is a draw with mean 10 plus one with mean 0.4.
  return k + poissonInversion(s, mean - m, c.expFraction);
}
