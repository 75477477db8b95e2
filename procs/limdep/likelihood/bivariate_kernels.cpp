// The kernels of the bivariate family: one pass over the observations evaluates the joint normal
// term of the pair (two point values, a point value with the other response's limited term
// taken conditionally on it, or a rectangle probability), the truncation correction of its
// truncated equations and the independent logistic terms, and on request accumulates the
// weighted gradient and the weighted outer product of the observations' gradients.
#include "procs/limdep/likelihood/bivariate_kernels.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

constexpr double kLargestDouble = kRtLargestDouble;

// (v - x beta) / sigma; with sigma < 1 a residual whose quotient would overflow gives kLdvHuge
// (positive whatever its sign), so that the joint term reports it as not computable.
double standardise(double value, double xb, double sigma) {
  const double residual = value - xb;
  if (sigma < 1 && !(std::fabs(residual) < sigma * kLargestDouble)) return kLdvHuge;
  return residual / sigma;
}

// Adds a clamped scale's penalty: to the penalty fields always, to the observation's scores
// when derivatives are wanted and `withScore` is set.
double chargePenalty(LdvLikelihoodContext& context, const EquationRecord& equation,
                     const PenaltyTriple& penalty, bool withScore) {
  context.penaltyActive = 1;
  context.penaltySum += penalty.value;
  if (withScore && context.wantDerivatives)
    ldvAddScaleScore(context, equation, context.obsGradient, 1, penalty.bySigma, penalty.byHetero);
  return penalty.value;
}

double evaluatePair(LdvLikelihoodContext& context, const int32_t* indices, double* gradient,
                    double* matrix) {
  context.errorFlag = 0;
  context.penaltyActive = 0;
  context.penaltySum = 0;
  context.wantDerivatives = gradient != nullptr || matrix != nullptr;
  const int32_t n = context.parameterCount;
  double* observationGradient = nullptr;
  if (context.wantDerivatives) {
    context.obsGradient = context.gradientBuffer;
    observationGradient = context.gradientBuffer;
  }
  if (gradient != nullptr) std::fill(gradient, gradient + n, 0.0);
  if (matrix != nullptr) std::fill(matrix, matrix + static_cast<int64_t>(n) * (n + 1) / 2, 0.0);

  const EquationRecord* equation[2] = {&context.equations[indices[0]],
                                       &context.equations[indices[1]]};
  ParameterRecord* correlation = ldvFindPairCorrelation(context, indices[0], indices[1]);
  if (!ldvParameterActive(correlation)) correlation = nullptr;
  const double rho = correlation != nullptr ? ldvParameterValue(correlation) : 0.0;
  int32_t truncated = 0, truncatedStart = 1;
  for (int32_t k = 1; k >= 0; --k)
    if (equation[k]->response->kind == kResponseTruncated) {
      ++truncated;
      truncatedStart = k;
    }

  double localPredictors[2] = {0, 0}, localScales[2] = {1, 1};
  double* predictors =
      context.linearPredictors != nullptr ? context.linearPredictors : localPredictors;
  double* scales = context.scales != nullptr ? context.scales : localScales;
  ScaleDerivatives scale[2];
  double total = 0;
  for (int32_t k = 0; k < 2; ++k) {
    if (equation[k]->hasHetero) continue;
    int32_t clamped = 0;
    PenaltyTriple penalty{};
    scales[k] = ldvEquationScale(context, *equation[k], &clamped, &scale[k], &penalty);
    // Added once to the objective, unweighted and without a score.
    if (clamped != 0 && !context.penaltyOff)
      total += chargePenalty(context, *equation[k], penalty, false);
  }

  context.source.first(context, equation[0]->response->kind);
  while (context.source.next(context) != 0) {
    if (context.skipObservation != 0) continue;
    if (observationGradient != nullptr)
      std::fill(observationGradient, observationGradient + n, 0.0);
    double sum = 0;
    double input[5] = {rho, 0, 0, 0, 0};
    int32_t code[2] = {0, 0}, category[2] = {0, 0};
    for (int32_t k = 0; k < 2; ++k) {
      const EquationRecord& e = *equation[k];
      ldvLinearPredictor(context, &predictors[k], e);
      if (e.hasHetero) {
        int32_t clamped = 0;
        PenaltyTriple penalty{};
        scales[k] = ldvEquationScale(context, e, &clamped, &scale[k], &penalty);
        if (clamped != 0 && !context.penaltyOff) sum += chargePenalty(context, e, penalty, true);
      }
      double limits[2] = {0, 0};
      double jacobian = 0;
      code[k] = ldvResponseLimits(context, e, limits, true, &jacobian);
      sum += jacobian;
      if (code[k] == kLdvPointValue) sum += std::log(scales[k]);
      input[1 + 2 * k] = standardise(limits[0], predictors[k], scales[k]);
      if (code[k] == kLdvBetweenLimits)
        input[2 + 2 * k] = standardise(limits[1], predictors[k], scales[k]);
      if (e.response->kind == kResponseDiscrete)
        category[k] = context.responseCodes[e.response->designPosition];
    }
    double joint = 0;
    double deriv[5] = {0, 0, 0, 0, 0};
    ldvBivariateNegLogProb(context.tailGuard, code[0], code[1], input, &joint,
                           context.wantDerivatives ? deriv : nullptr);
    sum += joint;
    if (context.logitEquationCount > 0) sum += ldvIndependentLogitTerms(context);
    if (context.wantDerivatives) {
      if (correlation != nullptr) context.obsGradient[correlation->activeIndex] += deriv[0];
      for (int32_t k = 0; k < 2; ++k) {
        const double z[2] = {input[1 + 2 * k], input[2 + 2 * k]};
        const double e[2] = {deriv[1 + 2 * k], deriv[2 + 2 * k]};
        ldvAddJointEquationScore(context, *equation[k], context.obsGradient, code[k], category[k],
                                 z, e, scales[k], scale[k]);
      }
    }
    if (truncated > 0) {
      // The pair's truncation correction is the one the selection family applies to its pairs.
      SelectionPair pair;
      for (int32_t k = 0; k < 2; ++k) {
        pair.equations[k] = equation[k];
        pair.linearPredictors[k] = predictors[k];
        pair.scales[k] = scales[k];
        pair.scaleDerivatives[k] = scale[k];
      }
      pair.correlation = correlation;
      sum +=
          ldvTruncationCorrection(context, context.wantDerivatives ? context.obsGradient : nullptr,
                                  pair, truncatedStart, truncated, input);
    }
    // A sum that is not a number cannot be computed either: it must not reach the optimizer as
    // a value it could accept.
    if (!(sum <= kLdvHuge)) return kLdvHuge;
    const double w = ldvObservationWeight(context);
    total += w * sum;
    if (gradient != nullptr)
      for (int32_t k = 0; k < n; ++k) gradient[k] += w * observationGradient[k];
    if (matrix != nullptr)
      ldvPackedRankOneUpdate(observationGradient, nullptr, n, 0, w, matrix, nullptr);
  }
  return total;
}

void finish(LdvKernelCall& call, double objective) {
  call.objective = objective;
  if (call.objectiveCopy != nullptr) *call.objectiveCopy = objective;
}

}  // namespace

ParameterRecord* ldvFindPairCorrelation(const LdvLikelihoodContext& context, int32_t i, int32_t j) {
  const int32_t low = std::min(i, j), high = std::max(i, j);
  for (int32_t k = 0; k < context.correlationParameterCount; ++k) {
    ParameterRecord* p = context.correlationParameters[k];
    if (p != nullptr && p->designColumn == low && p->equationIndex == high) return p;
  }
  return nullptr;
}

int32_t ldvBivObjective(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  LdvLikelihoodContext& context = *call.context;
  finish(call, evaluatePair(context, context.jointEquations, nullptr, nullptr));
  return 0;
}

int32_t ldvBivGradient(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  LdvLikelihoodContext& context = *call.context;
  finish(call, evaluatePair(context, context.jointEquations, call.gradient, nullptr));
  return 0;
}

int32_t ldvBivHessian(LdvKernelCall& call) {
  if (call.hessian == nullptr) return 0;
  LdvLikelihoodContext& context = *call.context;
  evaluatePair(context, context.jointEquations, nullptr, call.hessian);
  return 0;
}

double ldvBivLogLikBayes(LdvLikelihoodContext& context, const int32_t* equations, int32_t count,
                         double* gradient, double* matrix) {
  if (equations == nullptr || count < 2) return kLdvHuge;
  return evaluatePair(context, equations, gradient, matrix);
}

}  // namespace limdep
