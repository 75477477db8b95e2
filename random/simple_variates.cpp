// The distributions that need no set-up: uniform, normal (Marsaglia's polar method with one
// cached value), lognormal, exponential, Weibull, Cauchy (ratio of uniforms in a disc),
// Bernoulli, geometric, hypergeometric (sequential sampling), triangular and table look-up.
#include <cmath>

#include "interval/probability.h"
#include "random/variates.h"
#include "runtime/missing.h"

namespace {
// Turns uniforms from the stream's current draw function into variates, by inversion, rejection or
// counting trials. Between calls the draws share the generator state and the cached normal, which
// the normal and lognormal draws both use up and refill. Parameters that fail a check give
// kRtMissing before any uniform is spent, so the sequence stays where it was.
double uniform(RandomStream* s) { return s->draw(s->state); }
}  // namespace

double dstDrawUniform(RandomStream* s) { return uniform(s); }

double dstDrawNormal(RandomStream* s) {
  if (s->normalCached != 0) {
    s->normalCached = 0;
    return s->normalValue;
  }
  // Points are redrawn until they fall inside the unit circle; r == 0 is refused because log(r) /
  // r is not finite there. Uniforms 0.75 and 0.75 give y1 = y2 = 0.5, r = 0.5, f = 1.665 and two
  // normals of 0.833.
  double y1 = 0;
  double y2 = 0;
  double r = 0;
  do {
    const double u1 = uniform(s);
    const double u2 = uniform(s);
    y1 = (u1 - 1) + u1;
    y2 = (u2 - 1) + u2;
    r = y1 * y1 + y2 * y2;
  } while (r >= 1 || r == 0);
  const double f = std::sqrt(-2 * std::log(r) / r);
  s->normalValue = y2 * f;
  s->normalCached = 1;
  return y1 * f;
}

double dstDrawLognormal(RandomStream* s) { return std::exp(dstDrawNormal(s)); }

double dstDrawExponential(RandomStream* s) { return -std::log(uniform(s)); }

double dstDrawWeibull(RandomStream* s, double a, double b) {
  if (!(a > 0 && b > 0) || !std::isfinite(a) || !std::isfinite(b)) return kRtMissing;
  return b * std::pow(-std::log(uniform(s)), 1 / a);
}

double dstDrawCauchy(RandomStream* s) {
  double u1 = 0;
  double u2 = 0;
  // u2 == 0.5 is redrawn because it would make the divisor zero.
  do {
    u1 = uniform(s);
    u2 = uniform(s);
  } while ((u1 - 0.5) * (u1 - 0.5) + (u2 - 0.5) * (u2 - 0.5) > 0.25 || u2 == 0.5);
  return (u1 - 0.5) / (u2 - 0.5);
}

double dstDrawBernoulli(RandomStream* s, double p) {
  if (!(p >= 0 && p <= 1)) return kRtMissing;
  return uniform(s) <= p ? 1.0 : 0.0;
}

double dstDrawGeometric(RandomStream* s, double p) {
  // p not in (0, 1] (or not a number) has no geometric distribution: no uniform is ever <= p.
  if (!(p > 0 && p <= 1)) return kRtMissing;
  if (p == 1) return 1;
  // Inversion replaces the trial loop, which would take over 1000 uniforms on average: p = 0.0005
  // and a uniform of 0.5 give 1385.95, rounded up to 1386.
  if (p < 0.001) return std::ceil(std::log(uniform(s)) / ivlLog1p(-p));
  double count = 1;
  while (uniform(s) > p) ++count;
  return count;
}

double dstDrawHypergeometric(RandomStream* s, int32_t population, int32_t successes, int32_t n) {
  if (population <= 0 || successes > population || n > population) return kRtMissing;
  double left = successes;
  double remaining = population;
  int32_t d = 0;
  for (int32_t i = 1; i <= n && d <= successes; ++i) {
    // Sampling is without replacement, so both counts shrink as items are taken.
    if (uniform(s) <= left / remaining) {
      ++d;
      left -= 1;
    }
    remaining -= 1;
  }
  return d;
}

double dstDrawTriangle(RandomStream* s, double c) {
  if (!(c >= 0 && c <= 1)) return kRtMissing;
  const double u = uniform(s);
  // The root's argument is (1 - c)(1 - u): c = 0.25 and u = 0.75 give 1 - sqrt(0.1875) = 0.567.
  if (c < u) return 1 - std::sqrt(1 - c - u * (1 - c));
  return std::sqrt(c * u);
}

double dstDrawTable(RandomStream* s, int32_t count, const double* probabilities) {
  const double u = uniform(s);
  double sum = 0;
  // Probabilities {0.2, 0.3} and u = 0.4 give 2; u = 0.9 exceeds their sum and gives count + 1 =
  // 3.
  for (int32_t i = 0; i < count && probabilities != nullptr; ++i) {
    sum += probabilities[i];
    if (sum >= u) return i + 1;
  }
  return static_cast<double>(count) + 1;
}
