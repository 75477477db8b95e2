// A trapezoidal rule after an exponential (semi-infinite range) or logistic (finite range)
// change of variable, swept outward from a centre until the terms no longer count and then
// refined by step halving, each round evaluating only the new midpoints (Takahasi and Mori's
// exponential substitution, here with a simple exponential map).
#include <algorithm>
#include <cmath>

#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

enum class Term { kOk, kFail, kEnd };

struct Quadrature {
  QuadratureRecord& r;
  double u0;

  // The weighted integrand at offset t (in the substituted variable) from the start.
  Term term(double t, double* value) const {
    double x = 0;
    double weight = 1;
    if (r.mode == kDstQuadratureWholeLine) {
      x = r.centre + t;
    } else {
      const double u = u0 * std::exp(t);
      if (!(u <= kRtSqrtLargestRounded)) return Term::kFail;
      if (r.mode == kDstQuadratureHalfLine) {
        x = r.lower + u;
        weight = u;
        if (x == r.lower) return Term::kEnd;
      } else {
        x = (r.lower + r.upper * u) / (1 + u);
        weight = u / ((1 + u) * (1 + u));
        if (x == r.lower || x == r.upper) return Term::kEnd;
      }
    }
    if (std::fabs(x) > kRtSqrtLargestRounded) return Term::kFail;
    double f = 0;
    if (r.integrand(x, r.userData, &f) != 0) return Term::kFail;
    *value = weight * f;
    return Term::kOk;
  }

  // A term with the end-of-range rule: at an end no integrand is evaluated, and the term counts
  // as 0 unless the last term still counted and the request is strict.
  bool termAt(double t, double* value) {
    const Term outcome = term(t, value);
    if (outcome == Term::kFail) return false;
    if (outcome == Term::kEnd) {
      r.endReached = 1;
      r.endAbscissa = t;
      r.endTerm = r.lastTerm;
      if (std::fabs(r.lastTerm) > std::fabs(r.reference) * r.tolerance && r.strict != 0)
        return false;
      *value = 0;
    }
    r.lastTerm = *value;
    return true;
  }

  // One sweep from the centre in direction `sign`; the number of terms used into *count.
  bool sweep(double sign, int32_t* count) {
    double last[3] = {kRtSqrtLargestRounded, kRtSqrtLargestRounded, 0};
    *count = 10000;
    for (int32_t k = 1; k <= 10001; ++k) {
      double value = 0;
      if (!termAt(sign * k * r.initialStep, &value)) return false;
      r.runningSum += value;
      if (std::fabs(r.runningSum) > kRtSqrtLargestRounded) {
        r.abort = 1;
        return false;
      }
      last[0] = last[1];
      last[1] = last[2];
      last[2] = std::fabs(value);
      if (r.thirdTolerance * std::fabs(r.runningSum) >= last[0] + last[1] + last[2]) {
        *count = k;
        return true;
      }
    }
    return true;
  }
};

}  // namespace

int dstAdaptiveIntegrate(QuadratureRecord* record, double* out) {
  QuadratureRecord& r = *record;
  if (r.integrand == nullptr || !(r.initialStep > 0) || r.mode < kDstQuadratureWholeLine ||
      r.mode > kDstQuadratureInterval)
    return 1;
  r.thirdTolerance = r.tolerance / 3;
  r.lowerCount = 10000;
  r.upperCount = 10000;
  r.width = r.upper - r.lower;
  double u0 = 0;
  if (r.mode == kDstQuadratureHalfLine) {
    u0 = r.centre - r.lower > 0 ? r.centre - r.lower : r.initialStep;
  } else if (r.mode == kDstQuadratureInterval) {
    u0 = (r.centre - r.lower) / (r.upper - r.centre);
    if (!(u0 >= 0) ||
        std::fabs(r.upper) * kRtSqrtHalfEpsilonRounded > std::fabs(r.centre - r.upper))
      u0 = 1;
  }
  if (u0 > kRtSqrtLargestRounded) return 1;
  Quadrature q{r, u0};
  double t0 = 0;
  if (q.term(0, &t0) != Term::kOk) return 1;
  if (rtIsMissing(t0) || std::isnan(t0) || std::fabs(t0) < 1 / (r.tolerance * kRtLargestDouble) ||
      r.abort != 0)
    return 1;
  r.lastTerm = t0;
  r.reference = 1;
  r.runningSum = 0;
  if (!q.sweep(1, &r.upperCount)) return 1;
  r.reference = r.runningSum;
  if (!q.sweep(-1, &r.lowerCount)) return 1;
  const double scale = r.mode == kDstQuadratureInterval ? r.width : 1;
  double estimate = (r.runningSum + t0) * r.initialStep * scale;
  const int32_t maxTerms = std::max(r.maxTermsPerSide, 32767);
  int64_t nUpper = r.upperCount;
  int64_t nLower = r.lowerCount;
  int64_t totalUpper = nUpper;
  int64_t totalLower = nLower;
  double h = r.initialStep;
  const double threshold =
      r.precisionSwitch == 1234567 ? std::pow(r.tolerance, 0.75) : std::sqrt(r.tolerance);
  for (r.halvings = 0;; ++r.halvings) {
    if (r.halvings >= r.maxHalvings) return 1;
    double midpoints = 0;
    for (int64_t k = 0; k <= nUpper; ++k) {
      double value = 0;
      if (!q.termAt(h / 2 + static_cast<double>(k) * h, &value)) return 1;
      midpoints += value;
    }
    for (int64_t k = 0; k <= nLower; ++k) {
      double value = 0;
      if (!q.termAt(-(h / 2 + static_cast<double>(k) * h), &value)) return 1;
      midpoints += value;
    }
    const double next = (estimate + h * midpoints * scale) / 2;
    h /= 2;
    r.step = h;
    r.halfStep = h / 2;
    if (totalUpper > maxTerms || totalLower > maxTerms) return 1;
    nUpper *= 2;
    nLower *= 2;
    totalUpper += nUpper;
    totalLower += nLower;
    r.previous = estimate;
    r.relativeChange =
        next != 0 ? std::fabs(estimate - next) / std::fabs(next) : kRtSqrtLargestRounded;
    const double d = std::fabs(estimate - next);
    const double t = threshold * std::fabs(next);
    const bool settled = r.convergenceTest == 0 ? d < std::max(t, r.tolerance) : d < t;
    estimate = next;
    if (settled) break;
  }
  *out = estimate;
  return 0;
}
