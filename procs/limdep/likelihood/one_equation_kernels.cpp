// The kernels of the one-equation family: one pass over the observations computes the weighted
// negative log-likelihood of the main equation (with the independent logistic equations beside
// it) and, on request, the weighted gradient and the weighted outer product of the
// observations' gradients.
#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/limdep/likelihood/binary_probit_pass.h"
#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

namespace {

// Whether the observation's selection value satisfies one of the SELECT rules.
bool selected(const LdvLikelihoodContext& context) {
  // A selection callback takes precedence over a column of the current response row. With neither
  // (callback null, column negative) the rules are tested against NaN, so the outcome is whatever
  // dvkysel makes of a missing value.
  const double value = context.selectionValue != nullptr ? context.selectionValue(context)
                       : context.selectionColumn >= 0 ? context.responseRow[context.selectionColumn]
                                                      : std::numeric_limits<double>::quiet_NaN();
  const SelectionRecord* rule = nullptr;
  return dvkysel(context.selectionRules, context.selectionRuleCount, &rule, value, &context.log) ==
         0;
}

// The objective counts only while status is 0; callers test status first.
struct PassResult {
  double objective = 0;
  int32_t status = 0;  // 1: an evaluator could not evaluate an observation
};

// One routine serves all the entry points: a null gradient or matrix switches that output off, and
// both null gives a value-only pass. Error flag and penalty totals are reset here, so after the
// call the context describes this pass alone.
PassResult evaluate(LdvLikelihoodContext& context, EquationRecord& equation, double* gradient,
                    double* matrix) {
  PassResult result;
  context.errorFlag = 0;
  context.penaltyActive = 0;
  context.penaltySum = 0;
  context.wantDerivatives = gradient != nullptr || matrix != nullptr;
  const int32_t n = context.parameterCount;
  double* window = nullptr;
  if (context.wantDerivatives) {
    context.obsGradient = context.gradientBuffer;
    // Scores are written into the buffer by activeIndex, while the accumulation reads n entries
    // from window. With a restricted window and parameterOffset 4, the score at activeIndex 5 is
    // read as window[1].
    window = context.gradientBuffer + (context.restrictedWindow ? context.parameterOffset : 0);
  }
  if (gradient != nullptr) std::fill(gradient, gradient + n, 0.0);
  // The matrix is a packed lower triangle, so n = 3 takes 6 entries. The product is formed in 64
  // bits before halving.
  if (matrix != nullptr) std::fill(matrix, matrix + static_cast<int64_t>(n) * (n + 1) / 2, 0.0);

  const ResponseRecord& response = *equation.response;
  ScaleDerivatives scale{};
  double sigma = 1;
  // Without variance regressors one sigma holds for the whole pass, so it is computed once and its
  // penalty enters the objective once, unweighted. Otherwise the loop recomputes it for each
  // observation.
  if (!equation.hasHetero) {
    int32_t clamped = 0;
    PenaltyTriple penalty{};
    sigma = ldvEquationScale(context, equation, &clamped, &scale, &penalty);
    if (clamped != 0 && !context.penaltyOff) {
      context.penaltyActive = 1;
      context.penaltySum += penalty.value;
      result.objective = penalty.value;
    }
  }
  // This must follow the scale step: the specialised pass is given sigma and an objective that may
  // already hold the penalty.
  if (ldvBinaryProbitPassApplies(context, equation, gradient != nullptr, matrix != nullptr)) {
    ldvBinaryProbitPass(context, equation, sigma, &result.objective, gradient, matrix);
    return result;
  }
  const LdvObservationEvaluator evaluator = ldvEvaluatorFor(response);
  const int32_t column = response.designPosition;
  context.source.first(context, response.kind);
  while (context.source.next(context) != 0) {
    if (context.skipObservation != 0) continue;
    if (context.restrictBySelect && !selected(context)) continue;
    // Scores are added into the buffer, so leftovers from the previous observation would otherwise
    // be counted again.
    if (window != nullptr) std::fill(window, window + n, 0.0);
    double xb = 0;
    ldvLinearPredictor(context, &xb, equation);
    double sum = 0;
    if (equation.hasHetero) {
      int32_t clamped = 0;
      PenaltyTriple penalty{};
      sigma = ldvEquationScale(context, equation, &clamped, &scale, &penalty);
      if (clamped != 0 && !context.penaltyOff) {
        // Here the penalty belongs to the observation's sum, so unlike the constant-scale penalty
        // it is multiplied by the observation weight in the objective. penaltySum keeps the
        // unweighted total.
        sum += penalty.value;
        context.penaltySum += penalty.value;
        context.penaltyActive = 1;
        if (context.wantDerivatives)
          ldvAddScaleScore(context, equation, context.obsGradient, 1, penalty.bySigma,
                           penalty.byHetero);
      }
    }
    sum += evaluator(context, equation, response, xb, sigma, context.responseRow[column],
                     context.responseCodes[column], scale);
    // Gradient and matrix hold only the earlier observations at this point; status 1 tells the
    // caller not to use them.
    if (context.errorFlag != 0) {
      result.status = 1;
      return result;
    }
    if (context.logitEquationCount > 0) sum += ldvIndependentLogitTerms(context);
    // One term above the bound ends the pass with exactly kLdvHuge and status 0, so the caller
    // sees a very bad but finite point. Derivatives accumulated so far are partial.
    if (sum > kLdvHuge) {
      result.objective = kLdvHuge;
      return result;
    }
    const double w = ldvObservationWeight(context);
    result.objective += w * sum;
    if (gradient != nullptr)
      for (int32_t k = 0; k < n; ++k) gradient[k] += w * window[k];
    // The weight enters once, not squared. With w = 2 and scores (1, 3) the gradient gains (2, 6)
    // and the packed matrix gains (2, 6, 18).
    if (matrix != nullptr) ldvPackedRankOneUpdate(window, nullptr, n, 0, w, matrix, nullptr);
  }
  return result;
}

// On failure the call's objective and its copy keep their former values.
int32_t finish(LdvKernelCall& call, const PassResult& result) {
  if (result.status != 0) return 1;
  call.objective = result.objective;
  if (call.objectiveCopy != nullptr) *call.objectiveCopy = result.objective;
  return 0;
}

}  // namespace

int32_t ldvUniObjective(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  LdvLikelihoodContext& context = *call.context;
  return finish(call, evaluate(context, *context.mainEquation, nullptr, nullptr));
}

int32_t ldvUniGradient(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  LdvLikelihoodContext& context = *call.context;
  return finish(call, evaluate(context, *context.mainEquation, call.gradient, nullptr));
}

// The matrix is the weighted sum of score outer products, not second derivatives. No objective is
// written and no evaluation counter moves; a null matrix counts as success.
int32_t ldvUniHessian(LdvKernelCall& call) {
  if (call.hessian == nullptr) return 0;
  LdvLikelihoodContext& context = *call.context;
  // An observation that cannot be evaluated leaves a partial matrix: report it as a failure.
  return evaluate(context, *context.mainEquation, nullptr, call.hessian).status;
}

// A null equation means the main one. There is no status to return, so a failed pass is reported
// as kLdvHuge.
double ldvUniLogLikBayes(LdvLikelihoodContext& context, EquationRecord* equation, double* gradient,
                         double* matrix) {
  EquationRecord* main = equation != nullptr ? equation : context.mainEquation;
  const PassResult result = evaluate(context, *main, gradient, matrix);
  return result.status != 0 ? kLdvHuge : result.objective;
}

}  // namespace limdep
