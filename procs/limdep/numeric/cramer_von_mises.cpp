// The limiting distribution function of the Cramer-von Mises statistic (Anderson and Darling's
// series in K_{1/4}) and its inverse by bracketing and secant steps on the logit scale, for the
// stationarity test of a chain.
#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/numeric/extended_special_functions.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSmallest = kRtSqrtHalfEpsilonRounded;
constexpr double kLargestProbability = 0.9999999894632878;
constexpr int32_t kMaxSeriesTerms = 99999;
constexpr int32_t kMaxQuantileSteps = 29;

// P(W <= w); 0 done, 1 when the series does not settle.
int32_t distribution(double w, double tolerance, double* probability) {
  if (w <= kSmallest) {
    *probability = 0;
    return 0;
  }
  const double y = 1 / w;
  double sum = std::exp(-y / 16) * ldvBesselK14(y / 16);
  double c = 1;
  for (int32_t j = 1;; ++j) {
    if (j > kMaxSeriesTerms) return 1;
    c *= (j - 0.5) / j;
    const double quarter = j + 0.25;
    const double u = y * quarter * quarter;
    const double term = std::sqrt(4.0 * j + 1) * std::exp(-u) * ldvBesselK14(u) * c;
    if (!(std::fabs(term) > tolerance * std::fabs(sum))) break;
    sum += term;
  }
  *probability = std::sqrt(y) / kPi * sum;
  return 0;
}

double clampProbability(double p) { return std::clamp(p, kSmallest, kLargestProbability); }

double logOdds(double f) { return std::log(1 / f - 1); }

int32_t quantile(CramerVonMisesRecord* r, double seriesTolerance) {
  const double e = std::max(r->probabilityTolerance, kSmallest);
  r->probabilityTolerance = e;
  const double target = r->probability;
  r->targetProbability = target;
  if (!(target >= kSmallest && target <= kLargestProbability)) return 1;
  const double absTolerance = std::max(e * target, seriesTolerance);

  int32_t steps = 0;
  double raw = 0;
  auto evaluate = [&](double w, double* clamped) -> bool {
    ++steps;
    if (w < 0 || distribution(w, seriesTolerance, &raw) != 0) return false;
    *clamped = clampProbability(raw);
    return true;
  };
  auto accept = [&](double w) {
    r->statistic = w;
    r->probability = raw;
    return 0;
  };

  double w1 = std::exp((esmNormalQuantile(target) - 2.6136) / 1.23721);
  double f1 = 0;
  if (!evaluate(w1, &f1)) return 1;
  if (std::fabs(f1 - target) <= absTolerance) return accept(w1);
  double w0 = w1;
  double f0 = f1;
  // Bracket the target: step down while above it, up while below it.
  const bool above = target < f1;
  while (above ? f1 > target : f1 < target) {
    if (steps >= kMaxQuantileSteps) return 1;
    w0 = w1;
    f0 = f1;
    w1 *= above ? 0.7 : 1.3;
    if (!evaluate(w1, &f1)) return 1;
    if (std::fabs(f1 - target) <= absTolerance) return accept(w1);
  }
  // Secant steps of log w against log(1/F - 1) through the last two points.
  while (steps < kMaxQuantileSteps) {
    if (f1 == f0) return 1;
    const double w = w1 * std::exp(std::log(w0 / w1) * (logOdds(f1) - logOdds(target)) /
                                   (logOdds(f1) - logOdds(f0)));
    double f = 0;
    if (!evaluate(w, &f)) return 1;
    if (std::fabs(f - target) <= absTolerance) return accept(w);
    w0 = w1;
    f0 = f1;
    w1 = w;
    f1 = f;
  }
  return 1;
}

}  // namespace

int32_t ldvCramerVonMises(CramerVonMisesRecord* record) {
  const double seriesTolerance = std::max(record->seriesTolerance, 1e-12);
  record->seriesTolerance = seriesTolerance;
  if (record->mode == kLdvCvmDistribution) {
    if (!(record->statistic >= 0)) return 1;
    double p = 0;
    if (distribution(record->statistic, seriesTolerance, &p) != 0) return 1;
    record->probability = p;
    return 0;
  }
  if (record->mode == kLdvCvmQuantile) return quantile(record, seriesTolerance);
  return 1;
}
