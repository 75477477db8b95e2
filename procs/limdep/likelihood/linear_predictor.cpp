// The linear predictor of an equation with Box-Cox transformed regressors, the observation's
// scale through the HETERO link (clamped with a quadratic penalty when out of range) and the
// thresholds around an ordinal category.
#include <cmath>
#include <limits>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

namespace limdep {

namespace {

// For lambda closer to 0 than this, (x^lambda - 1) / lambda subtracts nearly equal numbers and
// loses its digits, so both Box-Cox routines switch to a series in lambda log x.
constexpr double kSeriesLambda = 1e-6;
constexpr double kPenaltyFactor = 1e40;
constexpr double kLargestExponent = kRtLogLargestDouble;
constexpr double kSmallestExponent = kRtExpUnderflowArgument;
constexpr double kSmallestRoot = kRtSqrtSmallestRounded;

double missing() { return std::numeric_limits<double>::quiet_NaN(); }

// x^lambda through the non-trapping power, or *failed when it cannot be formed.
double power(double x, double lambda, int32_t* failed) {
  int32_t status = 0;
  const double p = rtPowInt(x, lambda, &status);
  // The flag is raised here but not cleared, so the caller must set it to 0 first.
  if (status != kRtPowOk) *failed = 1;
  return p;
}

}  // namespace

double ldvBoxCox(double x, double lambda, int32_t* failed) {
  // A missing regressor passes through as NaN without raising *failed, which keeps it apart from a
  // transform that cannot be formed.
  if (std::isnan(x)) return x;
  if (std::fabs(lambda) > kSeriesLambda) {
    int32_t bad = 0;
    const double p = power(x, lambda, &bad);
    if (bad != 0) {
      *failed = 1;
      return x;
    }
    // For x = 4 and lambda = 0.5, p is 2 and the result is (2 - 1) / 0.5 = 2.
    return (p - 1) / lambda;
  }
  if (x <= 0) {
    *failed = 1;
    return x;
  }
  // log x + lambda L^2/2! + lambda^2 L^3/3! + ... to the seventh power of L.
  const double L = std::log(x);
  double term = L, sum = L;
  for (int32_t k = 2; k <= 7; ++k) {
    // Term k is term k - 1 times lambda L / k, so no separate power or factorial is needed. At
    // lambda = 0 these terms vanish and the sum is log x.
    term *= lambda * L / k;
    sum += term;
  }
  return sum;
}

double ldvBoxCoxLambdaDerivative(double x, double lambda, int32_t* failed) {
  if (std::fabs(lambda) > kSeriesLambda) {
    int32_t bad = 0;
    const double p = power(x, lambda, &bad);
    if (bad != 0) {
      *failed = 1;
      return 0;
    }
    // Quotient rule on (x^lambda - 1) / lambda. With x = 4 and lambda = 0.5 it gives 1.386 * 2 /
    // 0.5 - 1 / 0.25, about 1.545.
    return std::log(x) * p / lambda - (p - 1) / (lambda * lambda);
  }
  // Sum over k >= 1 of lambda^(k-1) L^(k+1) k / (k+1)!, to the eighth power of L.
  const double L = std::log(x);
  double power = L * L;  // lambda^(k-1) L^(k+1)
  double factorial = 2;  // (k+1)!
  double sum = 0;
  for (int32_t k = 1; k <= 7; ++k) {
    // The term is added before the power and factorial move on to k + 1. At lambda = 0 just L^2 /
    // 2, from k = 1, remains.
    sum += power * k / factorial;
    power *= lambda * L;
    factorial *= k + 2;
  }
  return sum;
}

int32_t ldvLinearPredictor(const LdvLikelihoodContext& context, double* out,
                           const EquationRecord& equation) {
  double sum = 0;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (!ldvParameterActive(p)) continue;
    const double beta = ldvParameterValue(p);
    double x = context.designRow[p->designColumn];
    if (p->boxCoxTransformed && p->boxCoxParameter != nullptr) {
      int32_t failed = 0;
      x = ldvBoxCox(x, ldvParameterValue(p->boxCoxParameter), &failed);
      if (failed != 0) return 1;
    }
    // Dividing the largest double by |beta| tests the product without forming it; with |beta| <= 1
    // the product cannot exceed |x|. A NaN x fails the comparison, so the sum turns NaN while the
    // status stays 0. On a return of 1, *out is left untouched.
    if (std::fabs(beta) > 1 && std::fabs(x) > std::numeric_limits<double>::max() / std::fabs(beta))
      return 1;
    sum += beta * x;
  }
  *out = sum;
  return 0;
}

double ldvEquationScale(const LdvLikelihoodContext& context, const EquationRecord& equation,
                        int32_t* clamped, ScaleDerivatives* derivatives, PenaltyTriple* penalty) {
  const double floor = context.scaleFloor;
  const PtrVector& list = equation.scaleParameters;
  // A scale parameter is recognised only as the first list entry. Without one, sigma stays 1 and
  // the HETERO link scales that.
  const bool hasScale = list.count > 0 && ldvParameterAt(list, 0) != nullptr &&
                        ldvParameterAt(list, 0)->kind == kParamScale;
  int32_t flag = 0;
  PenaltyTriple triple{};
  double sigma = 1;
  if (hasScale) {
    const ParameterRecord* p = ldvParameterAt(list, 0);
    if (!ldvParameterActive(p)) return missing();
    sigma = ldvParameterValue(p);
    // The penalty grows with the squared gap: a floor of 0.1 and a sigma of 0.04 give 1e40 *
    // 0.0036 = 3.6e37. The negative score term makes a descent step raise sigma back towards the
    // floor.
    if (floor > sigma) {
      triple = {kPenaltyFactor * (floor - sigma) * (floor - sigma),
                -kPenaltyFactor * (floor - sigma), 0};
      sigma = floor;
      flag = 1;
    }
  }
  double d = 1, c = 0, scale = sigma;
  if (equation.hasHetero) {
    double s = 0;
    for (int32_t k = 0; k < list.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(list, k);
      if (!ldvParameterActive(p) || p->kind != kParamHetero) continue;
      const double z = context.designRow[p->designColumn];
      if (std::isnan(z)) {
        if (clamped != nullptr) *clamped = 1;
        return missing();
      }
      s += ldvParameterValue(p) * z;
    }
    const double w = equation.heteroConstant ? 1 : 0;
    switch (equation.heteroLink) {
      case 1:  // exponential
        // A clamp in the link overwrites the triple left by the sigma floor, so one penalty is
        // reported. An unclamped link keeps that earlier triple and its flag.
        if (s >= kLargestExponent) {
          const double e = s - kLargestExponent;
          flag = 1, scale = kLdvHuge, triple = {kPenaltyFactor * e * e, 0, kPenaltyFactor * e};
        } else if (s <= kSmallestExponent) {
          const double e = kSmallestExponent - s;
          flag = 1, scale = floor, triple = {kPenaltyFactor * e * e, 0, -kPenaltyFactor * e};
        } else {
          const double g = std::exp(s);
          d = std::sqrt(w + g);
          // c is d sigma_i / d s. With s = 0, w = 1 and sigma = 2, d is 1.414, c is 0.707 and the
          // scale is 2.828.
          c = sigma * g / (2 * d);
          scale = sigma * d;
        }
        break;
      case 2:  // square
        d = w == 1 ? std::sqrt(s * s + 1) : std::fabs(s);
        if (d < kSmallestRoot) {
          const double e = kSmallestRoot - d;
          flag = 1, c = 0, scale = floor, triple = {kPenaltyFactor * e * e, 0, -kPenaltyFactor * e};
        } else if (d > kLdvHuge / sigma) {
          const double e = d - 1;
          flag = 1, c = 0, scale = kLdvHuge;
          triple = {kPenaltyFactor * e * e, 0, (s < 0 ? -1 : 1) * kPenaltyFactor * e};
        } else {
          // With s = -3, w = 0 and sigma = 2, d is 3, c is -2 and the scale is 6; c keeps the sign
          // of s, which d has lost.
          c = s * sigma / d;
          scale = sigma * d;
        }
        break;
      case 3:  // linear
        if (s + w <= 0) {
          const double e = kSmallestRoot - (s + w);
          flag = 1, scale = floor, triple = {kPenaltyFactor * e * e, 0, -kPenaltyFactor * e};
        } else {
          d = std::sqrt(s + w);
          c = sigma / (2 * d);
          scale = sigma * d;
        }
        break;
      default:
        break;
    }
  }
  if (derivatives != nullptr) *derivatives = {d, c};
  if (clamped != nullptr) *clamped = flag;
  // The penalty is written only after a clamp, so the caller must initialise it.
  if (penalty != nullptr && flag != 0) *penalty = triple;
  return scale;
}

namespace {
double thresholdAt(const EquationRecord& equation, int32_t j) {
  // mu_0 is the first list entry when it is estimated, else 0; later mu_j follow in the list.
  const int32_t position = equation.firstLimitEstimated ? j : j - 1;
  if (position < 0) return 0;
  return ldvParameterValue(ldvParameterAt(equation.limitParameters, position));
}
}  // namespace

int32_t ldvOrdinalThresholds(const EquationRecord& equation, int32_t category, double* lower,
                             double* upper) {
  // K levels have K - 1 thresholds, mu_0 to mu_(K-2). With no response the count is 0 and any
  // category returns -4.
  const int32_t count = equation.response != nullptr ? equation.response->levelCount : 0;
  if (category < 0 || category >= count) return -4;
  // The single threshold of an end category goes into *lower, even here where it bounds from
  // above, and *upper is not written. With K = 4, category 0 yields mu_0, category 2 yields mu_1
  // and mu_2, and category 3 yields mu_2.
  if (category == 0) {
    *lower = thresholdAt(equation, 0);
    return kLdvBelowUpper;
  }
  if (category == count - 1) {
    *lower = thresholdAt(equation, count - 2);
    return kLdvAboveLower;
  }
  *lower = thresholdAt(equation, category - 1);
  *upper = thresholdAt(equation, category);
  return kLdvBetweenLimits;
}

int32_t ldvFindOrdinalCategory(const EquationRecord& equation, double x) {
  const int32_t count = equation.response != nullptr ? equation.response->levelCount : 0;
  // The search relies on ascending thresholds and counts a value equal to a threshold in the lower
  // category. With K = 4 and thresholds 0, 1 and 2.5, x = 1 gives 1 and x = 3 gives 3.
  if (x <= thresholdAt(equation, 0)) return 0;
  for (int32_t j = 1; j <= count - 2; ++j)
    if (x <= thresholdAt(equation, j)) return j;
  return count - 1;
}

}  // namespace limdep
