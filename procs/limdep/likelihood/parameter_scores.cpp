// The scores of an equation's parameters for one observation, formed from the derivatives of
// its term by the standardised value and by the scale, and the packed rank-one update that
// accumulates the outer product of the observations' gradients.
#include <cmath>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

namespace {

// The regressor as it enters the linear predictor.
double regressorValue(const LdvLikelihoodContext& context, const ParameterRecord* p) {
  // The row holds the untransformed regressor; the power is applied on each use because its
  // parameter can change between evaluations.
  double x = context.designRow[p->designColumn];
  if (p->boxCoxTransformed && p->boxCoxParameter != nullptr) {
    int32_t failed = 0;
    x = ldvBoxCox(x, ldvParameterValue(p->boxCoxParameter), &failed);
  }
  return x;
}

}  // namespace

// The standardised value is (y - xb) / sigma, so its derivative by a coefficient is -x / sigma,
// hence the subtraction. With s = 0.5, x = 3 and sigma = 2 the entry falls by 0.75. Inactive
// parameters are skipped before activeIndex is used.
void ldvAddRegressorScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                          double* gradient, double s, double sigma) {
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (ldvParameterActive(p)) gradient[p->activeIndex] -= regressorValue(context, p) * s / sigma;
  }
}

void ldvAddBoxCoxScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                       double* gradient, double s, double sigma) {
  for (const BoxCoxGroup* group : equation.boxCoxGroups) {
    // An empty group reaches the activity test as null, so that test has to reject null before
    // power is read.
    const ParameterRecord* power = group != nullptr ? group->power : nullptr;
    if (!ldvParameterActive(power)) continue;
    const double lambda = ldvParameterValue(power);
    int32_t failed = 0;
    double derivative = 0, jacobian = 0;
    const ResponseRecord* response = group->transformedResponse;
    // The Jacobian belongs only to a group that transforms this equation's own response: -log of
    // the density contains -(lambda - 1) log y, whose derivative by lambda is -log y. A group of
    // regressors alone leaves it at 0.
    if (response != nullptr && response == equation.response) {
      const double y = context.responseRow[response->designPosition];
      derivative = ldvBoxCoxLambdaDerivative(y, lambda, &failed);
      jacobian = -std::log(y);
    }
    for (const ParameterRecord* p : group->parameters) {
      if (!ldvParameterActive(p)) continue;
      // One power may serve several regressors, so their effects are summed before the chain rule.
      // A response derivative of 1.2 with a coefficient 0.5 on a regressor derivative of 0.4 gives
      // 1.0, which is then multiplied by s / sigma.
      derivative -= ldvParameterValue(p) *
                    ldvBoxCoxLambdaDerivative(context.designRow[p->designColumn], lambda, &failed);
    }
    gradient[power->activeIndex] += jacobian + derivative * s / sigma;
  }
}

// t is the derivative the caller wants chained through the scale; d is the factor for the scale
// parameter itself and c the factor for a variance regressor. With t = 0.5, c = 2 and a regressor
// of 3, the entry gains 3.
void ldvAddScaleScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                      double* gradient, double t, double d, double c) {
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.scaleParameters, k);
    if (!ldvParameterActive(p)) continue;
    if (p->kind == kParamScale) {
      gradient[p->activeIndex] += t * d;
    } else {
      gradient[p->activeIndex] += t * c * context.designRow[p->designColumn];
    }
  }
}

void ldvAddThresholdScore(const EquationRecord& equation, double* gradient, const double deriv[3],
                          double sigma, int32_t category, int32_t code) {
  const PtrVector& list = equation.limitParameters;
  const int32_t categories = equation.response != nullptr ? equation.response->levelCount : 0;
  // With two categories and the first limit fixed there is no free threshold, so the gradient is
  // left alone.
  if (categories == 2 && !equation.firstLimitEstimated) return;
  for (int32_t k = 0; k < list.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(list, k);
    if (ldvParameterActive(p)) gradient[p->activeIndex] = 0;
  }
  // Positions in the threshold list: the one below category k is k - r, the one above k - r + 1.
  const int32_t r = equation.firstLimitEstimated ? 1 : 2;
  // Unlike the other scores, thresholds are assigned, not added, after being zeroed. Positions
  // outside the list stand for a fixed or nonexistent limit and are dropped: with r = 2, category
  // 1 has its lower limit at -1 (fixed) and its upper at 0.
  auto put = [&](int32_t position, double value) {
    if (position < 0 || position >= list.count) return;
    const ParameterRecord* p = ldvParameterAt(list, position);
    if (ldvParameterActive(p)) gradient[p->activeIndex] = value;
  };
  const int32_t k = category;
  if (code == kLdvAboveLower) {
    put(k - r, deriv[0] / sigma);
  } else if (code == kLdvBelowUpper) {
    put(k - r + 1, deriv[0] / sigma);
  } else if (code == kLdvBetweenLimits) {
    // The interval derivatives are by midpoint and half-width, and each limit moves both by one
    // half, the lower one shrinking the width. With deriv[0] = 0.6, deriv[2] = 0.2 and sigma = 1,
    // the lower limit gets 0.2 and the upper 0.4.
    put(k - r, (deriv[0] - deriv[2]) / (2 * sigma));
    put(k - r + 1, (deriv[0] + deriv[2]) / (2 * sigma));
  }
}

void ldvPackedRankOneUpdate(const double* g, const double* v, int32_t n, int32_t m, double a,
                            double* packed, double* block) {
  for (int32_t i = 0; i < n; ++i) {
    if (g[i] == 0) continue;  // NaN compares unequal and is kept
    // Row i of the packed triangle starts at i(i + 1) / 2, so row 2 starts at 3. For g = (1, 0, 2)
    // and a = 0.5, row 0 gains 0.5, row 1 is skipped and row 2 gains (1, 0, 2).
    double* row = packed + static_cast<int64_t>(i) * (i + 1) / 2;
    const double f = a * g[i];
    for (int32_t j = 0; j <= i; ++j) row[j] += f * g[j];
  }
  if (block == nullptr || v == nullptr) return;
  for (int32_t j = 0; j < m; ++j) {
    if (v[j] == 0) continue;
    // The cross block is stored with n entries for each element of v, and is full, not triangular.
    double* row = block + static_cast<int64_t>(j) * n;
    const double f = a * v[j];
    for (int32_t i = 0; i < n; ++i) row[i] += f * g[i];
  }
}

}  // namespace limdep
