// The prior log-densities of the sampler: the eight distributions of the PRIOR codes, written
// from their textbook densities, and their sums and gradients over a parameter vector.
#include "host/sampler/prior_densities.h"

#include <cmath>
#include <limits>

namespace host::sampler {
namespace {

// Turns a prior record and a value into a log density, then folds those over a packed parameter
// vector. logPriorDensity screens x against the record's bounds and dispatches on the code; the
// density functions answer arguments outside their domain with minus infinity instead of an error.
// logPriorOfVector sums the results and addPriorGradient adds the matching slopes from
// logPriorDerivative. The two switches must stay in step: a density changed in one needs its
// derivative changed in the other. No state is shared between calls.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kLogTwo = 0.6931471805599453;

// Zero, negative, infinite and NaN arguments are all refused, so the logs and divisions that
// follow it start from a usable number.
bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

double logGammaFunction(double x) {
  // The sign is dropped without loss for the densities here, since they pass only positive
  // arguments, where Gamma is positive.
  int sign = 0;
  return lgamma_r(x, &sign);
}

double logNormalDensity(double x, double mean, double variance) {
  if (!std::isfinite(x) || !std::isfinite(mean) || !positive(variance)) return kMinusInfinity;
  const double d = x - mean;
  // With x = 1, mean 0 and variance 4 this is -0.5 * (log(8 pi) + 1/4), about -1.737. The second
  // parameter is the variance, not the standard deviation.
  return -0.5 * (std::log(2 * M_PI * variance) + d * d / variance);
}

// Gamma with shape a and scale b: x^(a-1) exp(-x/b) / (Gamma(a) b^a), x > 0.
double logGammaDensity(double x, double shape, double scale) {
  if (!positive(x) || !positive(shape) || !positive(scale)) return kMinusInfinity;
  return (shape - 1) * std::log(x) - x / scale - logGammaFunction(shape) - shape * std::log(scale);
}

// Inverse gamma with shape a and scale b: b^a x^(-a-1) exp(-b/x) / Gamma(a), x > 0.
double logInverseGammaDensity(double x, double shape, double scale) {
  if (!positive(x) || !positive(shape) || !positive(scale)) return kMinusInfinity;
  return shape * std::log(scale) - logGammaFunction(shape) - (shape + 1) * std::log(x) - scale / x;
}

// X = sqrt(Y): f_X(x) = f_Y(x^2) 2x.
double logSqrtGammaDensity(double x, double shape, double scale) {
  // The sign must be tested before squaring: x = -3 would otherwise reach the gamma density as a
  // valid 9.
  if (!positive(x)) return kMinusInfinity;
  return kLogTwo + std::log(x) + logGammaDensity(x * x, shape, scale);
}

double logSqrtInverseGammaDensity(double x, double shape, double scale) {
  if (!positive(x)) return kMinusInfinity;
  return kLogTwo + std::log(x) + logInverseGammaDensity(x * x, shape, scale);
}

// Beta(a, b) moved to [lower, upper]: ((x-l)/w)^(a-1) ((u-x)/w)^(b-1) / (B(a,b) w).
double logBetaDensity(double x, double shape1, double shape2, double lower, double upper) {
  if (!positive(shape1) || !positive(shape2) || !std::isfinite(lower) || !std::isfinite(upper) ||
      !(upper > lower) || !std::isfinite(x) || x < lower || x > upper)
    return kMinusInfinity;
  const double width = upper - lower;
  // For x = 2.5 on [2, 4], z is 0.25 and the width 2; the final -log(width) is the Jacobian of
  // that rescaling.
  const double z = (x - lower) / width;
  const double logBetaFn = logGammaFunction(shape1) + logGammaFunction(shape2) - logGammaFunction(shape1 + shape2);
  // The density at an end point is 0, finite or infinite by the shape; 0 * log(0) counts as 0.
  const double left = shape1 == 1 ? 0.0 : (shape1 - 1) * std::log(z);
  // log1p(-z) keeps the digits of a small z that forming 1 - z first would round away.
  const double right = shape2 == 1 ? 0.0 : (shape2 - 1) * std::log1p(-z);
  return left + right - logBetaFn - std::log(width);
}

double logUniformDensity(double x, double lower, double upper) {
  if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower) || !std::isfinite(x) ||
      x < lower || x > upper)
    return kMinusInfinity;
  return -std::log(upper - lower);
}

// Student t with location m, unit scale and v degrees of freedom.
double logTDensity(double x, double location, double degreesOfFreedom) {
  const double v = degreesOfFreedom;
  if (!std::isfinite(x) || !std::isfinite(location) || !positive(v)) return kMinusInfinity;
  const double d = x - location;
  return logGammaFunction((v + 1) / 2) - logGammaFunction(v / 2) - 0.5 * std::log(v * M_PI) -
         (v + 1) / 2 * std::log1p(d * d / v);
}

double logPriorDensity(const PriorRecord& prior, double x) {
  // Tested before the bounds, so a record without a prior ignores its lower and upper fields.
  if (prior.code == kPriorNone) return std::isfinite(x) ? 0.0 : kMinusInfinity;
  // For beta and uniform the bounds also define the density's scale. For the other codes they only
  // cut the support, and the density is not renormalised for the mass cut off.
  if (!std::isfinite(x) || x < prior.lower || x > prior.upper) return kMinusInfinity;
  const double a = prior.hyper1;
  const double b = prior.hyper2;
  switch (prior.code) {
    case kPriorGamma:
      return logGammaDensity(x, a, b);
    case kPriorInverseGamma:
      return logInverseGammaDensity(x, a, b);
    case kPriorNormal:
      return logNormalDensity(x, a, b);
    case kPriorBeta:
      return logBetaDensity(x, a, b, prior.lower, prior.upper);
    case kPriorUniform:
      return logUniformDensity(x, prior.lower, prior.upper);
    case kPriorT:
      return logTDensity(x, a, b);
    case kPriorSqrtGamma:
      return logSqrtGammaDensity(x, a, b);
    case kPriorSqrtInverseGamma:
      return logSqrtInverseGammaDensity(x, a, b);
    // An unknown code makes the whole vector's log prior minus infinity, while logPriorDerivative
    // gives 0 for it.
    default:
      return kMinusInfinity;
  }
}

double logPriorDerivative(const PriorRecord& prior, double x) {
  const double a = prior.hyper1;
  const double b = prior.hyper2;
  // Neither bounds nor hyperparameters are checked here, so x must already lie inside the support;
  // a beta prior at x = lower would divide by zero.
  switch (prior.code) {
    case kPriorGamma:
      return (a - 1) / x - 1 / b;
    case kPriorInverseGamma:
      return -(a + 1) / x + b / (x * x);
    case kPriorNormal:
      return -(x - a) / b;
    case kPriorBeta:
      return (a - 1) / (x - prior.lower) - (b - 1) / (prior.upper - x);
    case kPriorT: {
      const double d = x - a;
      return -(b + 1) * d / (b + d * d);
    }
    case kPriorSqrtGamma:
      return (2 * a - 1) / x - 2 * x / b;
    case kPriorSqrtInverseGamma:
      return -(2 * a + 1) / x + 2 * b / (x * x * x);
    default:
      return 0.0;  // flat and uniform priors
  }
}

double logPriorOfVector(const double* vector, const PriorRecord* priors, int32_t recordCount) {
  double total = 0;
  int32_t active = 0;
  for (int32_t i = 0; i < recordCount; ++i) {
    // A fixed record has no slot in the vector, so `active` advances only past free ones: with
    // fixed flags 0, 1, 0, records 0 and 2 read vector[0] and vector[1].
    if (priors[i].fixed != 0) continue;
    total += logPriorDensity(priors[i], vector[active++]);
    // Stops at the first non-finite sum. Plus infinity, as from a beta prior with shape1 below 1
    // at its lower bound, is also returned as minus infinity.
    if (!std::isfinite(total)) return kMinusInfinity;
  }
  return total;
}

void addPriorGradient(const double* vector, double* gradient, const PriorRecord* priors,
                      int32_t recordCount) {
  int32_t active = 0;
  for (int32_t i = 0; i < recordCount; ++i) {
    if (priors[i].fixed != 0) continue;
    // The negation happens in place, so a second call on the same gradient would flip the
    // likelihood part back.
    gradient[active] = -gradient[active] + logPriorDerivative(priors[i], vector[active]);
    ++active;
  }
}

}  // namespace host::sampler
