// The kernels of sample-selection models: one pass over the observations sums the weighted
// negative log-likelihood, where an observation that no SELECT rule selects contributes the
// selection equation's own term and a selected one the bivariate normal term of the selection
// equation and the rule's outcome equation (with the truncation correction of truncated ones),
// and on request the weighted gradient and the outer product of the observations' gradients.
#include "procs/limdep/likelihood/sample_selection_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// A selection-equation scale recomputed for an observation below this cannot be used.
constexpr double kSmallestScale = kRtSqrtSmallestRounded;

// The observation weight of this family: a weight variable without NONORMALIZE is normalised
// by the number of observations used, as when there is none.
double selectionWeight(const LdvLikelihoodContext& context) {
  const double w = *context.weightValue;
  const double f = *context.frequencyValue;
  if (context.hasWeightVariable && context.weightNoNormalize) return w * f;
  return f * w * context.usedObservationCount / context.sumWeight;
}

struct PassResult {
  double objective = 0;
  int32_t status = 0;  // 1: an observation evaluator raised errorFlag
};

// Adds a clamped scale's penalty to the evaluation (and its derivative to the observation's
// gradient when asked); returns the value to add to the observation's sum.
double scalePenalty(LdvLikelihoodContext& context, const EquationRecord& equation,
                    const PenaltyTriple& penalty, bool withDerivative) {
  if (context.penaltyOff) return 0;
  context.penaltyActive = 1;
  context.penaltySum += penalty.value;
  if (withDerivative && context.wantDerivatives)
    ldvAddScaleScore(context, equation, context.obsGradient, 1, penalty.bySigma, penalty.byHetero);
  return penalty.value;
}

// -log L of a selected observation's joint term (the selection equation at position 0 and the
// outcome equation at 1, whose predictor and scale the pair already holds), with its scores
// added to the observation's gradient when derivatives are wanted.
double jointTerm(LdvLikelihoodContext& context, SelectionPair& pair) {
  double sum = 0;
  int32_t codes[2] = {0, 0};
  int32_t categories[2] = {0, 0};
  double input[5] = {0, 0, 0, 0, 0};
  input[0] = pair.correlation != nullptr ? ldvParameterValue(pair.correlation) : 0;
  int32_t truncated = 0, start = -1;
  for (int32_t k = 0; k < 2; ++k) {
    const EquationRecord& equation = *pair.equations[k];
    const ResponseRecord& response = *equation.response;
    if (response.kind == kResponseTruncated) {
      ++truncated;
      if (start < 0) start = k;
    }
    categories[k] = context.responseCodes[response.designPosition];
    double limits[2] = {0, 0};
    double jacobian = 0;
    codes[k] = ldvResponseLimits(context, equation, limits, true, &jacobian);
    sum += jacobian;
    const double sigma = pair.scales[k];
    if (codes[k] == kLdvPointValue) sum += std::log(sigma);
    input[1 + 2 * k] = (limits[0] - pair.linearPredictors[k]) / sigma;
    if (codes[k] == kLdvBetweenLimits)
      input[2 + 2 * k] = (limits[1] - pair.linearPredictors[k]) / sigma;
  }
  const double rho = input[0];
  double deriv[5] = {0, 0, 0, 0, 0};
  double value = kLdvHuge;
  ldvBivariateNegLogProb(context.tailGuard, codes[0], codes[1], input, &value,
                         context.wantDerivatives ? deriv : nullptr);
  sum += value;
  if (context.wantDerivatives) {
    if (pair.correlation != nullptr) context.obsGradient[pair.correlation->activeIndex] += deriv[0];
    for (int32_t k = 0; k < 2; ++k) {
      const double z[2] = {input[1 + 2 * k], input[2 + 2 * k]};
      const double e[2] = {deriv[1 + 2 * k], deriv[2 + 2 * k]};
      ldvAddJointEquationScore(context, *pair.equations[k], context.obsGradient, codes[k],
                               categories[k], z, e, pair.scales[k], pair.scaleDerivatives[k]);
    }
  }
  if (truncated > 0) {
    input[0] = rho;
    sum += ldvTruncationCorrection(context, context.wantDerivatives ? context.obsGradient : nullptr,
                                   pair, start, truncated, input);
  }
  return sum;
}

PassResult evaluate(LdvLikelihoodContext& context, double* gradient, double* matrix) {
  PassResult result;
  context.errorFlag = 0;
  context.penaltyActive = 0;
  context.penaltySum = 0;
  context.wantDerivatives = gradient != nullptr || matrix != nullptr;
  const int32_t n = context.parameterCount;
  double* window = nullptr;
  if (context.wantDerivatives) {
    context.obsGradient = context.gradientBuffer;
    window = context.gradientBuffer;
  }
  if (gradient != nullptr) std::fill(gradient, gradient + n, 0.0);
  if (matrix != nullptr) std::fill(matrix, matrix + static_cast<int64_t>(n) * (n + 1) / 2, 0.0);

  const EquationRecord& selection = *context.selectionEquation;
  const ResponseRecord& selectionResponse = *selection.response;
  const LdvObservationEvaluator evaluator = ldvEvaluatorFor(selectionResponse);
  SelectionPair pair;
  pair.equations[0] = &selection;
  if (!selection.hasHetero) {
    int32_t clamped = 0;
    PenaltyTriple penalty{};
    pair.scales[0] =
        ldvEquationScale(context, selection, &clamped, &pair.scaleDerivatives[0], &penalty);
    if (clamped != 0) result.objective = scalePenalty(context, selection, penalty, false);
  }
  const int32_t column = selectionResponse.designPosition;
  context.source.first(context, selectionResponse.kind);
  while (context.source.next(context) != 0) {
    if (context.skipObservation != 0) continue;
    if (window != nullptr) std::fill(window, window + n, 0.0);
    double sum = 0;
    ldvLinearPredictor(context, &pair.linearPredictors[0], selection);
    if (selection.hasHetero) {
      // A selection scale that reaches the floor here cannot be evaluated: its penalty is
      // recorded, and the evaluation stops.
      int32_t clamped = 0;
      PenaltyTriple penalty{};
      pair.scales[0] =
          ldvEquationScale(context, selection, &clamped, &pair.scaleDerivatives[0], &penalty);
      if (clamped != 0) {
        scalePenalty(context, selection, penalty, true);
        result.objective = kLdvHuge;
        return result;
      }
      if (!(pair.scales[0] >= kSmallestScale)) {
        result.objective = kLdvHuge;
        return result;
      }
    }
    const SelectionRecord* rule = ldvSelectMatchedRule(context);
    const ResponseRecord* outcome = rule != nullptr ? rule->response : nullptr;
    const int32_t e = outcome != nullptr ? outcome->equationIndex : -1;
    if (e < 0 || e >= context.equationCount) {
      sum += evaluator(context, selection, selectionResponse, pair.linearPredictors[0],
                       pair.scales[0], context.responseRow[column], context.responseCodes[column],
                       pair.scaleDerivatives[0]);
      if (context.errorFlag != 0) {
        result.status = 1;
        return result;
      }
    } else {
      const EquationRecord& equation = context.equations[e];
      pair.equations[1] = &equation;
      ldvLinearPredictor(context, &pair.linearPredictors[1], equation);
      int32_t clamped = 0;
      PenaltyTriple penalty{};
      pair.scales[1] =
          ldvEquationScale(context, equation, &clamped, &pair.scaleDerivatives[1], &penalty);
      if (clamped != 0) sum += scalePenalty(context, equation, penalty, true);
      pair.correlation = ldvParameterActive(rule->correlation) ? rule->correlation : nullptr;
      sum += jointTerm(context, pair);
    }
    if (!(sum <= kLdvHuge)) {
      result.objective = kLdvHuge;
      return result;
    }
    const double w = selectionWeight(context);
    result.objective += w * sum;
    if (gradient != nullptr)
      for (int32_t k = 0; k < n; ++k) gradient[k] += w * window[k];
    if (matrix != nullptr) ldvPackedRankOneUpdate(window, nullptr, n, 0, w, matrix, nullptr);
  }
  return result;
}

int32_t writeObjective(LdvKernelCall& call, const PassResult& result) {
  if (result.status != 0) return 1;
  call.objective = result.objective;
  if (call.objectiveCopy != nullptr) *call.objectiveCopy = result.objective;
  return 0;
}

}  // namespace

const SelectionRecord* ldvSelectMatchedRule(const LdvLikelihoodContext& context) {
  if (context.selectedRule != nullptr) return context.selectedRule(context);
  const double value = context.selectionValue != nullptr ? context.selectionValue(context)
                       : context.selectionColumn >= 0 ? context.responseRow[context.selectionColumn]
                                                      : std::numeric_limits<double>::quiet_NaN();
  const SelectionRecord* rule = nullptr;
  dvkysel(context.selectionRules, context.selectionRuleCount, &rule, value, &context.log);
  return rule;
}

int32_t ldvSelectObjective(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  return writeObjective(call, evaluate(*call.context, nullptr, nullptr));
}

int32_t ldvSelectGradient(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  return writeObjective(call, evaluate(*call.context, call.gradient, nullptr));
}

int32_t ldvSelectHessian(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  if (call.gradient == nullptr && call.hessian == nullptr) return 0;
  return evaluate(*call.context, call.gradient, call.hessian).status;
}

int32_t ldvSelectHessianVs(LdvKernelCall& call) {
  if (call.hessian == nullptr) return 0;
  return evaluate(*call.context, nullptr, call.hessian).status;
}

double ldvSelectLogLikBayes(LdvLikelihoodContext& context, double* gradient, double* matrix) {
  const PassResult result = evaluate(context, gradient, matrix);
  return result.status != 0 ? kLdvHuge : result.objective;
}

}  // namespace limdep
