// The predictions of one observation and one equation: the common statistics (linear
// predictor, predicted value, residual, error scale), then those of the response's kind
// (continuous with or without a Box-Cox transform or sample selection, discrete, censored,
// truncated, stochastic frontier), and the moments of a Box-Cox-transformed response.
#include "procs/limdep/output/observation_predictions.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace limdep {

double ldvCategoryProbability(const EquationRecord& equation, double x, double sigma,
                              int32_t category) {
  double lower = 0, upper = 0;
  const int32_t mode = ldvOrdinalThresholds(equation, category, &lower, &upper);
  if (mode == -4) return kRtMissing;
  const double pair[2] = {(lower - x) / sigma, (upper - x) / sigma};
  double p = kRtMissing;
  if (equation.response->distribution == 2)
    ldvLogisticProbability(nullptr, mode, pair, &p);
  else
    ldvNormalProbability(nullptr, mode, pair, &p);
  return p;
}

namespace {
constexpr double kExpBound = kRtLogLargestDouble;
constexpr double kLargest = kRtLargestDouble;
constexpr double kMomentBound = 1.3407807929942596e154;
constexpr double kNegligible = kRtSqrtHalfEpsilonRounded;
constexpr double kHalfLargest = kRtHalfLargestDoubleTruncated;

bool absent(double v) { return !std::isfinite(v); }

// Density (mode 0) or lower-tail probability (mode -2) of the link at z.
double linkValue(bool logistic, int32_t mode, double z) {
  const double pair[2] = {z, 0};
  double out = kRtMissing;
  if (logistic)
    ldvLogisticProbability(nullptr, mode, pair, &out);
  else
    ldvNormalProbability(nullptr, mode, pair, &out);
  return out;
}

double linkDensity(bool logistic, double z) {
  if (!logistic) return ivlNormalDensity(z);
  const double e = std::exp(-std::fabs(z));
  return e / ((1 + e) * (1 + e));
}

// The regressor's factor of its marginal effect: its coefficient, times v^(lambda - 1) when the
// regressor is Box-Cox transformed (missing when that power cannot be formed).
double regressorEffect(const LdvLikelihoodContext& context, const ParameterRecord& p,
                       double factor) {
  if (absent(factor) || !ldvParameterActive(&p)) return kRtMissing;
  double effect = factor * ldvParameterValue(&p);
  if (p.boxCoxTransformed && p.boxCoxParameter != nullptr && p.designColumn >= 0 &&
      context.designRow != nullptr) {
    const double v = context.designRow[p.designColumn];
    const double power = std::pow(v, ldvParameterValue(p.boxCoxParameter) - 1);
    if (absent(v) || absent(power)) return kRtMissing;
    effect *= power;
  }
  return effect;
}

void fillMarginal(const LdvLikelihoodContext& context,
                  const std::vector<const ParameterRecord*>& regressors, double factor,
                  EquationPrediction& out) {
  for (size_t j = 0; j < regressors.size() && j < out.marginal.size(); ++j)
    out.marginal[j] = regressorEffect(context, *regressors[j], factor);
}

double observedResponse(const LdvLikelihoodContext& context, const ResponseRecord& response) {
  if (context.responseRow == nullptr || response.designPosition < 0) return kRtMissing;
  return context.responseRow[response.designPosition];
}

// Lower and upper limits of a censored or truncated observation; false when the observation is
// skipped (no limit applies, the limits are out of order, or a limit variable has no value).
bool observationLimits(const LdvLikelihoodContext& context, const ResponseRecord& response,
                       double* lower, double* upper) {
  *lower = ldvObservationLimit(context, response, false);
  *upper = ldvObservationLimit(context, response, true);
  const bool hasLower = !absent(*lower), hasUpper = !absent(*upper);
  if (!hasLower && !hasUpper) return false;
  if (hasLower && hasUpper && !(*lower < *upper)) return false;
  const bool lowerFixed = !absent(response.limits.lower);
  const bool upperFixed = !absent(response.limits.upper);
  if (hasLower && !hasUpper && response.limits.upperVariable != nullptr && !upperFixed)
    return false;
  if (hasUpper && !hasLower && response.limits.lowerVariable != nullptr && !lowerFixed)
    return false;
  return true;
}

struct TailTerms {
  double cdfUpper = 1, densityUpper = 0, cdfLower = 0, densityLower = 0, a = 0, b = 0;
  double aboveUpper = 0;  // 1 - Phi(b)
  double inside = 1;      // Phi(b) - Phi(a)
};

TailTerms tailTerms(double x, double sigma, double lower, double upper) {
  TailTerms t;
  if (!absent(upper) && !absent(x)) {
    t.b = (upper - x) / sigma;
    t.cdfUpper = ivlNormalCdf(t.b);
    t.aboveUpper = ivlNormalCdf(-t.b);
    t.densityUpper = ivlNormalDensity(t.b);
  }
  const bool hasLower = !absent(lower) && !absent(x);
  if (hasLower) {
    t.a = (lower - x) / sigma;
    t.cdfLower = ivlNormalCdf(t.a);
    t.densityLower = ivlNormalDensity(t.a);
  }
  // Above the lower limit's point the probability between the limits is the difference of the
  // upper tails: the distribution values, both near 1 far beyond the limit, would cancel to 0.
  t.inside = hasLower && t.a > 0 ? ivlNormalCdf(-t.a) - t.aboveUpper : t.cdfUpper - t.cdfLower;
  return t;
}

void predictCensored(const LdvLikelihoodContext& context, const EquationRecord& equation,
                     const std::vector<const ParameterRecord*>& regressors, double x, double sigma,
                     bool withObserved, EquationPrediction& out) {
  double lower = kRtMissing, upper = kRtMissing;
  const bool used = observationLimits(context, *equation.response, &lower, &upper);
  const TailTerms t = tailTerms(x, sigma, lower, upper);
  const double inside = t.inside;
  double expected = 0;
  if (!absent(upper) && !absent(x)) expected = t.aboveUpper * upper;
  if (!absent(lower) && !absent(x)) expected += lower * t.cdfLower;
  const double spread = t.densityLower - t.densityUpper;
  if (inside != 0 && !(spread >= kLargest * inside) && withObserved && !absent(x) && used) {
    const double ratio = spread / inside;
    const double conditional = x + sigma * ratio;
    out.values[kOutMills] = ratio;
    out.values[kOutConditional] = conditional;
    out.values[kOutExpected] = expected + inside * conditional;
    fillMarginal(context, regressors, inside, out);
  }
}

void predictTruncated(const LdvLikelihoodContext& context, const EquationRecord& equation,
                      const std::vector<const ParameterRecord*>& regressors, double x, double sigma,
                      bool withObserved, EquationPrediction& out) {
  double lower = kRtMissing, upper = kRtMissing;
  const bool used = observationLimits(context, *equation.response, &lower, &upper);
  const TailTerms t = tailTerms(x, sigma, lower, upper);
  const double z = t.inside;
  const double spread = t.densityLower - t.densityUpper;
  out.values[kOutExpected] = x;
  if (z != 0 && !(spread >= kLargest * z) && withObserved && !absent(x) && used) {
    const double ratio = spread / z;
    const double variance = (t.a * t.densityLower - t.b * t.densityUpper) / z + 1 - ratio * ratio;
    out.values[kOutMills] = ratio;
    out.values[kOutConditional] = sigma * ratio + x;
    fillMarginal(context, regressors, variance, out);
  }
}

void predictDiscrete(const EquationRecord& equation,
                     const std::vector<const ParameterRecord*>& regressors, double x, double sigma,
                     bool withObserved, int32_t observed, EquationPrediction& out) {
  const bool logistic = equation.response->distribution == 2;
  const int32_t k = ldvResponseCategories(equation);
  if (!absent(x)) {
    // The derivative of each category's probability by x, times 1 / sigma.
    std::vector<double> g(static_cast<size_t>(k), 0.0);
    double previous = 0;
    for (int32_t c = 0; c < k; ++c) {
      double current = 0;
      if (c < k - 1) {
        // mu_c is the lower threshold of category c + 1.
        double mu = 0, unused = 0;
        ldvOrdinalThresholds(equation, c + 1, &mu, &unused);
        current = linkDensity(logistic, (mu - x) / sigma);
      }
      g[static_cast<size_t>(c)] = previous - current;
      previous = current;
    }
    for (size_t j = 0; j < regressors.size(); ++j)
      for (int32_t c = 0; c < k; ++c) {
        const ParameterRecord& p = *regressors[j];
        out.marginal[j * static_cast<size_t>(k) + static_cast<size_t>(c)] =
            ldvParameterActive(&p) ? g[static_cast<size_t>(c)] * ldvParameterValue(&p) / sigma
                                   : kRtMissing;
      }
  }
  if (!withObserved || absent(x)) return;
  auto probability = [&](int32_t category) {
    return ldvCategoryProbability(equation, x, sigma, category);
  };
  if (observed >= 0) out.values[kOutProb] = probability(observed);
  for (int32_t c = 0; c < k && static_cast<size_t>(c) < out.probAll.size(); ++c)
    out.probAll[static_cast<size_t>(c)] = probability(c);
  if (k < 3) {
    const double z = x / sigma;
    const double d = linkValue(logistic, kLdvPointValue, z);
    const double p = linkValue(logistic, kLdvBelowUpper, z);
    if (d < kLargest * p) out.values[kOutMills] = d / p;
  }
}

// The selected outcome's expectation given selection: x + sigma rho d(z) / F(z) at the
// selection equation's standardised predictor z.
void predictSelected(const LdvLikelihoodContext& context, const PredictionModel& model, double x,
                     double sigma, EquationPrediction& out) {
  const EquationRecord* selection = model.selectionEquation;
  if (selection == nullptr || model.selectionCorrelation == nullptr) return;
  if (ldvResponseCategories(*selection) > 2) return;
  // A selection equation whose estimates are beyond any scale the data can have gives no
  // expectation: its linear predictor would overflow or carry no information.
  if (!ldvParametersWithinMagnitude(*selection, kLdvPredictionMagnitudeBound)) return;
  double xs = 0;
  if (ldvLinearPredictor(context, &xs, *selection) != 0 || absent(xs)) return;
  const double sigmaS = ldvEquationScale(context, *selection, nullptr, nullptr, nullptr);
  if (absent(sigmaS)) return;
  const bool logistic = selection->response->distribution == 2;
  const double z = xs / sigmaS;
  const double d = linkValue(logistic, kLdvPointValue, z);
  const double p = linkValue(logistic, kLdvBelowUpper, z);
  if (!(d < kLargest * p) || absent(x)) return;
  out.values[kOutConditional] = x + sigma * ldvParameterValue(model.selectionCorrelation) * d / p;
}

// log(1 - Phi(z)) and log phi(z); false when the tails cannot be formed.
bool upperTail(double z, double* logUpper, double* logDensity) {
  double logLower = 0;
  return ivlNormalLogTail(z, &logLower, logUpper, logDensity) == 0 && !absent(*logUpper) &&
         !absent(*logDensity);
}

// log((1 - Phi(z)) / phi(z)); false when it cannot be formed. The far upper tail takes the
// ratio's continued fraction, where the two logs apart would lose it to rounding.
bool logMillsRatio(double z, double* out) {
  if (absent(z)) return false;
  if (z >= 5.0) {
    double ratio = 0;
    if (ivlMillsRatio(z, &ratio) != kIvlMillsOk || !(ratio > 0)) return false;
    *out = std::log(ratio);
    return true;
  }
  double logUpper = 0, logDensity = 0;
  if (!upperTail(z, &logUpper, &logDensity)) return false;
  *out = logUpper - logDensity;
  return true;
}

void predictFrontier(const LdvLikelihoodContext& context, const EquationRecord& equation, double x,
                     EquationPrediction& out) {
  const double y = observedResponse(context, *equation.response);
  if (absent(x) || absent(y) || equation.scaleParameters.count < 1 ||
      equation.frontierParameters.count < 1)
    return;
  const double sigmaV = ldvParameterValue(ldvParameterAt(equation.scaleParameters, 0));
  const double sigmaU = ldvParameterValue(ldvParameterAt(equation.frontierParameters, 0));
  const double mu = equation.frontierParameters.count > 1
                        ? ldvParameterValue(ldvParameterAt(equation.frontierParameters, 1))
                        : 0;
  const double epsilon = y - x;
  const double s2 = sigmaU * sigmaU + sigmaV * sigmaV;
  const double sStar = sigmaU * sigmaV / std::sqrt(s2);
  const int32_t type = equation.response->frontierType;
  double m = 0, s = sStar;
  if (type == 3) {
    m = (sigmaV * sigmaV * mu - sigmaU * sigmaU * epsilon) / s2;
  } else if (type == 1) {
    m = -epsilon - sigmaV * sigmaV / sigmaU;
    s = sigmaV;
  } else {
    m = -sigmaU * sigmaU * epsilon / s2;
  }
  // E[exp(-u) | e] = exp(s^2/2 - m) (1 - Phi(s - m/s)) / (1 - Phi(-m/s)). The densities of the
  // two tails cancel exp(s^2/2 - m) exactly, leaving the ratio of two Mills ratios: far below 0,
  // m makes that factor overflow while the tail ratio vanishes (an exponential frontier whose
  // sigma_u is small next to sigma_v^2 has m near -sigma_v^2 / sigma_u), and the efficiency is
  // still a number in (0, 1].
  double logShift = 0, logBase = 0;
  if (logMillsRatio(s - m / s, &logShift) && logMillsRatio(-m / s, &logBase) &&
      logShift - logBase < kExpBound)
    out.values[kOutTe1] = std::exp(logShift - logBase);
  double ratio = kRtMissing;
  if (type == 1 && -m / s >= 1e6) {
    // phi(w) / Phi(-w) for large w by its continued fraction, from the innermost term out.
    const double w = -m / s;
    double tail = w;
    for (int32_t k = 1500; k >= 1; --k) tail = w + k / tail;
    ratio = tail;
  } else {
    // phi(w) / (1 - Phi(w)) at w = -m/s, the inverse of the Mills ratio: in the far tail the logs
    // of the density and of the tail, each near -w^2 / 2, would leave it only to about w^2 1e-16
    // relative, and m + s r cancels it against m.
    double logRatio = 0;
    if (logMillsRatio(-m / s, &logRatio) && -logRatio < kExpBound) ratio = std::exp(-logRatio);
  }
  if (!absent(ratio)) out.values[kOutTe2] = std::exp(-(m + s * ratio));
}

void predictContinuous(const LdvLikelihoodContext& context, const EquationRecord& equation,
                       const std::vector<const ParameterRecord*>& regressors, double x,
                       double sigma, EquationPrediction& out) {
  const ResponseRecord& response = *equation.response;
  if (!response.responseTransformed || response.boxCoxPower == nullptr) {
    fillMarginal(context, regressors, 1.0, out);
    out.values[kOutExpected] = x;
    return;
  }
  const double lambda = ldvParameterValue(response.boxCoxPower);
  double factor = kRtMissing;
  if (absent(x)) {
    factor = kRtMissing;
  } else if (std::fabs(lambda) >= 1e-8) {
    factor = std::pow(lambda * x + 1, 1 / lambda - 1);
  } else if (x < kExpBound) {
    factor = std::exp(x);
  }
  fillMarginal(context, regressors, absent(factor) ? kRtMissing : factor, out);
  double median = kRtMissing, mean = kRtMissing, stdDev = kRtMissing;
  if (std::fabs(lambda) >= 1e-8) {
    constexpr int32_t kPoints = 100, kSpread = 10;
    double weights[kPoints + 1];
    for (int32_t i = 0; i <= kPoints; ++i)
      weights[i] = ivlNormalDensity(static_cast<double>(i) / kSpread) / kSpread;
    ldvBoxCoxExpectedValue(x, sigma, lambda, kPoints, kSpread, weights, &median, &mean, &stdDev);
  } else {
    ldvLognormalMoments(x, sigma, lambda, &median, &mean, &stdDev);
  }
  out.values[kOutExpected] = mean;
}

}  // namespace

bool ldvParametersWithinMagnitude(const EquationRecord& equation, double bound) {
  for (const PtrVector* list :
       {&equation.regressionParameters, &equation.scaleParameters, &equation.limitParameters})
    for (int32_t k = 0; k < list->count; ++k) {
      const ParameterRecord* p = ldvParameterAt(*list, k);
      if (ldvParameterActive(p) && !(std::fabs(ldvParameterValue(p)) <= bound)) return false;
    }
  return true;
}

int32_t ldvResponseCategories(const EquationRecord& equation) {
  const ResponseRecord* response = equation.response;
  if (response == nullptr || response->kind != kResponseDiscrete) return 1;
  return response->usedLevelCount > 0 ? response->usedLevelCount : response->levelCount;
}

std::vector<const ParameterRecord*> ldvMarginalRegressors(const EquationRecord& equation) {
  std::vector<const ParameterRecord*> out;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (p != nullptr && p->kind == kParamRegression && !p->isIntercept) out.push_back(p);
  }
  return out;
}

void ldvPredictObservation(const LdvLikelihoodContext& context, const EquationRecord& equation,
                           const PredictionModel& model, double x, bool withObserved,
                           EquationPrediction& out) {
  std::fill(std::begin(out.values), std::end(out.values), kRtMissing);
  const std::vector<const ParameterRecord*> regressors = ldvMarginalRegressors(equation);
  out.categories = ldvResponseCategories(equation);
  out.marginal.assign(regressors.size() * static_cast<size_t>(out.categories), kRtMissing);
  out.probAll.assign(static_cast<size_t>(out.categories), kRtMissing);
  out.predictedCategory = -1;
  const ResponseRecord& response = *equation.response;
  if (absent(x)) x = kRtMissing;
  out.values[kOutXbeta] = x;

  // The predicted value: a category, x within the observation's limits, the inverse transform.
  double predicted = kRtMissing;
  if (!absent(x)) {
    if (response.kind == kResponseDiscrete) {
      out.predictedCategory = ldvFindOrdinalCategory(equation, x);
      predicted = out.predictedCategory;
    } else if (response.kind == kResponseCensored) {
      predicted = ldvClampToBounds(context, response, x);
    } else if (response.responseTransformed && response.boxCoxPower != nullptr) {
      if (dstInverseBoxCox(x, ldvParameterValue(response.boxCoxPower), &predicted) != 0)
        predicted = kRtMissing;
    } else {
      predicted = x;
    }
  }
  out.values[kOutPredicted] = predicted;
  const double y = observedResponse(context, response);
  if (response.kind != kResponseDiscrete && withObserved && !absent(y) && !absent(predicted))
    out.values[kOutResidual] = y - predicted;

  const double sigma = ldvEquationScale(context, equation, nullptr, nullptr, nullptr);
  if (absent(sigma)) return;
  out.values[kOutErrStd] = sigma;

  switch (response.kind) {
    case kResponseDiscrete: {
      const int32_t observed = context.responseCodes != nullptr && response.designPosition >= 0
                                   ? context.responseCodes[response.designPosition]
                                   : -1;
      predictDiscrete(equation, regressors, x, sigma, withObserved, observed, out);
      break;
    }
    case kResponseCensored:
      predictCensored(context, equation, regressors, x, sigma, withObserved, out);
      break;
    case kResponseTruncated:
      predictTruncated(context, equation, regressors, x, sigma, withObserved, out);
      break;
    case kResponseFrontier:
      predictFrontier(context, equation, x, out);
      break;
    default:
      predictContinuous(context, equation, regressors, x, sigma, out);
      if (withObserved) predictSelected(context, model, x, sigma, out);
      break;
  }
}

int32_t ldvLognormalMoments(double x, double sigma, double shift, double* median, double* mean,
                            double* stdDev) {
  *median = *mean = *stdDev = kRtMissing;
  if (absent(x)) return -1;
  if (absent(shift)) shift = 0;
  if (x > kExpBound) return 1;
  const double ex = std::exp(x);
  *median = ex - shift;
  if (absent(sigma)) return -1;
  if (sigma * sigma / 2 > kExpBound) return 1;
  const double t = std::exp(sigma * sigma / 2);
  if (ex > kMomentBound || t > kMomentBound) return 1;
  *mean = ex * t - shift;
  if (ex * t > kMomentBound) return 1;
  *stdDev = t * t - 1 > 0 ? ex * t * std::sqrt(t * t - 1) : 0;
  return 0;
}

int32_t ldvBoxCoxExpectedValue(double x, double sigma, double lambda, int32_t points,
                               int32_t spread, const double* weights, double* median, double* mean,
                               double* stdDev) {
  *median = *mean = *stdDev = kRtMissing;
  double hx = kRtMissing;
  if (dstInverseBoxCox(x, lambda, &hx) != 0) {
    *median = *mean = hx;
    return -1;
  }
  *median = hx;
  if (absent(sigma)) return -1;
  if (sigma <= std::fabs(x) * kNegligible) {
    *mean = hx;
    *stdDev = sigma;
    return -1;
  }
  const double step = sigma / spread;
  double s1 = weights[0] * hx, s2 = weights[0] * hx * hx;
  const double tolerance = kNegligible / points;
  for (int32_t i = 1; i <= points; ++i) {
    const double offset = i * step;
    double up = 0;
    if (dstInverseBoxCox(x + offset, lambda, &up) != 0) {
      *mean = hx;
      return 1;
    }
    const double upTerm = weights[i] * up, upSquare = weights[i] * up * up;
    s1 += upTerm;
    s2 += upSquare;
    if (s2 > kHalfLargest) {
      *mean = hx;
      return 1;
    }
    // The lower points count wherever the inverse transform is defined there, also below 0
    // (dropping every point below x - o = 0 biases the mean: for lambda 0.5, x 1, sigma 1 it
    // gives 2.393 instead of 2.5); a point outside the transform's domain counts as 0.
    double downTerm = 0, downSquare = 0;
    double down = 0;
    if (dstInverseBoxCox(x - offset, lambda, &down) == 0) {
      downTerm = weights[i] * down;
      downSquare = weights[i] * down * down;
      if (downSquare > kHalfLargest) {
        *mean = hx;
        return 1;
      }
      s1 += downTerm;
      s2 += downSquare;
    }
    if (tolerance * s1 > std::fabs(upTerm) && tolerance * s1 > std::fabs(downTerm)) break;
  }
  *mean = s1;
  *stdDev = s2 - s1 * s1 > 0 ? std::sqrt(s2 - s1 * s1) : 0;
  return 0;
}

}  // namespace limdep
