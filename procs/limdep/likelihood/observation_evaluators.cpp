// The observation evaluators over the numeric term cores: they read the observation's limits,
// category and Box-Cox state from the records and turn the terms' derivatives into parameter
// scores in the context's per-observation gradient.
#include "procs/limdep/likelihood/observation_evaluators.h"

#include <cmath>

#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

namespace {

bool hasBoxCox(const EquationRecord& equation) { return equation.boxCoxParameters.count > 0; }

// Shared core of the ordinal probit, ordinal logit and independent logit evaluators; `logistic`
// picks the distribution. Returns the term and, when derivatives are wanted, adds its scores to
// context.obsGradient, so whatever other terms have put there stays.
double ordinalContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                           bool logistic, double xb, double sigma, int32_t category,
                           const ScaleDerivatives& scale) {
  double lower = 0, upper = 0;
  // The code found here goes both to the term and to the threshold score, so the two agree on
  // which thresholds bound the category.
  const int32_t code = ldvOrdinalThresholds(equation, category, &lower, &upper);
  LdvTermDerivatives der{};
  const bool want = context.wantDerivatives;
  const double term = ldvOrdinalTerm(context.tailGuard, logistic, code, lower, upper, xb, sigma,
                                     want ? &der : nullptr);
  // kLdvHuge marks a term whose derivatives are not used: the value is returned and the gradient
  // stays as it was. The comparison is exact, so the term has to arrive here unscaled.
  if (want && term != kLdvHuge) {
    double* g = context.obsGradient;
    ldvAddRegressorScore(context, equation, g, der.s, sigma);
    if (hasBoxCox(equation)) ldvAddBoxCoxScore(context, equation, g, der.s, sigma);
    // The scale score depends on hasHetero here, whereas the continuous and censored evaluators
    // add it for every equation.
    if (equation.hasHetero) ldvAddScaleScore(context, equation, g, der.t, scale.d, scale.c);
    ldvAddThresholdScore(equation, g, der.d, sigma, category, code);
  }
  return term;
}

}  // namespace

// Gathers what the continuous term needs from the response record. Fields that do not apply keep
// the zeros of the value initialization: jacobian without a transformed response, lower and upper
// for a point value.
LdvContinuousObservation ldvContinuousObservation(const LdvLikelihoodContext& context,
                                                  const ResponseRecord& response, double xb,
                                                  double sigma, double y, int32_t code) {
  LdvContinuousObservation obs{};
  obs.y = y, obs.xb = xb, obs.sigma = sigma;
  if (response.responseTransformed && response.boxCoxPower != nullptr) {
    const double lambda = ldvParameterValue(response.boxCoxPower);
    // Log of the Box-Cox derivative y^(lambda - 1), taken from the raw y and not from the
    // transformed obs.y. With lambda = 0.5 and y = 4 it is -0.5 * log(4), about -0.693; with
    // lambda = 1 it is 0.
    obs.jacobian = (lambda - 1) * std::log(y);
    int32_t failed = 0;
    obs.y = ldvBoxCox(y, lambda, &failed);
  }
  // Limits fixed for the response override the caller's code, so the test below must read obs.code
  // and not the argument.
  obs.code = response.fixedLimits ? response.limits.side : code;
  if (obs.code != kLdvPointValue) {
    obs.lower = ldvObservationLimit(context, response, false);
    obs.upper = ldvObservationLimit(context, response, true);
  }
  return obs;
}

double ldvContinuousContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                 const ResponseRecord& response, double xb, double sigma, double y,
                                 int32_t code, const ScaleDerivatives& derivatives) {
  const LdvContinuousObservation obs =
      ldvContinuousObservation(context, response, xb, sigma, y, code);
  LdvTermDerivatives der{};
  const bool want = context.wantDerivatives;
  // A null pointer tells the term that no derivatives are wanted; der then stays zero and is not
  // read.
  const double term = ldvContinuousTerm(context.tailGuard, obs, want ? &der : nullptr);
  if (want && term != kLdvHuge) {
    double* g = context.obsGradient;
    ldvAddRegressorScore(context, equation, g, der.s, sigma);
    if (hasBoxCox(equation)) ldvAddBoxCoxScore(context, equation, g, der.s, sigma);
    ldvAddScaleScore(context, equation, g, der.t, derivatives.d, derivatives.c);
  }
  return term;
}

// Takes y and code as the caller gives them: unlike the continuous evaluator it applies no
// response transformation and reads no limits from the response record.
double ldvCensoredContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                               const ResponseRecord& /*response*/, double xb, double sigma,
                               double y, int32_t code, const ScaleDerivatives& derivatives) {
  LdvTermDerivatives der{};
  const bool want = context.wantDerivatives;
  const double term = ldvCensoredTerm(context.tailGuard, y, xb, sigma, code, want ? &der : nullptr);
  if (want && term != kLdvHuge) {
    double* g = context.obsGradient;
    ldvAddRegressorScore(context, equation, g, der.s, sigma);
    if (hasBoxCox(equation)) ldvAddBoxCoxScore(context, equation, g, der.s, sigma);
    ldvAddScaleScore(context, equation, g, der.t, derivatives.d, derivatives.c);
  }
  return term;
}

// In the two ordinal evaluators the `code` argument carries the response category, not a limit
// code, and y is ignored. The signature matches the other evaluators so that ldvEvaluatorFor can
// return any of them.
double ldvOrdinalProbitContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                    const ResponseRecord& /*response*/, double xb, double sigma,
                                    double /*y*/, int32_t code,
                                    const ScaleDerivatives& derivatives) {
  return ordinalContribution(context, equation, false, xb, sigma, code, derivatives);
}

double ldvOrdinalLogitContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                   const ResponseRecord& /*response*/, double xb, double sigma,
                                   double /*y*/, int32_t code,
                                   const ScaleDerivatives& derivatives) {
  return ordinalContribution(context, equation, true, xb, sigma, code, derivatives);
}

double ldvFrontierContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                               const ResponseRecord& response, double xb, double sigma, double y,
                               int32_t /*code*/, const ScaleDerivatives& /*derivatives*/) {
  const PtrVector& frontier = equation.frontierParameters;
  LdvFrontierObservation obs{};
  obs.y = y, obs.xb = xb, obs.sigmaV = sigma;
  // Position decides the meaning: entry 0 of the frontier parameters is sigmaU, entry 1 is mu. A
  // missing entry counts as 0, so a list of one parameter gives mu = 0.
  obs.sigmaU = frontier.count > 0 ? ldvParameterValue(ldvParameterAt(frontier, 0)) : 0;
  obs.mu = frontier.count > 1 ? ldvParameterValue(ldvParameterAt(frontier, 1)) : 0;
  obs.distribution = response.frontierType;
  obs.cost = response.frontierSide == 2;
  int32_t failed = 0;
  LdvFrontierDerivatives der{};
  const bool want = context.wantDerivatives;
  const double term = ldvFrontierTerm(obs, &failed, want ? &der : nullptr);
  // The 0 returned on failure looks like an ordinary term, so errorFlag is what tells the caller.
  // The gradient is not touched.
  if (failed != 0) {
    context.errorFlag = 1;
    return 0;
  }
  if (!want || term == kLdvHuge) return term;
  // The frontier's scores are stored, not added: nothing else writes these entries.
  double* g = context.obsGradient;
  // Chain rule through the linear predictor: with byXb = 0.5 and a design value of 3 the score is
  // 1.5. activeIndex is used only after the parameter proves active.
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (ldvParameterActive(p)) g[p->activeIndex] = der.byXb * context.designRow[p->designColumn];
  }
  for (int32_t k = 0; k < equation.scaleParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.scaleParameters, k);
    // Other kinds of parameter in the scale list get no score here, since the term has a
    // derivative for sigmaV alone.
    if (ldvParameterActive(p) && p->kind == kParamScale) g[p->activeIndex] = der.bySigmaV;
  }
  // Same order as the positions read above, sigmaU then mu; the bound k < 2 keeps the index inside
  // this array.
  const double byFrontier[2] = {der.bySigmaU, der.byMu};
  for (int32_t k = 0; k < frontier.count && k < 2; ++k) {
    const ParameterRecord* p = ldvParameterAt(frontier, k);
    if (ldvParameterActive(p)) g[p->activeIndex] = byFrontier[k];
  }
  return term;
}

// Distribution 1 selects probit for a discrete response and any other value logit. Kinds without a
// case of their own, truncated ones among them, take the continuous evaluator, which reads their
// limits from the record.
LdvObservationEvaluator ldvEvaluatorFor(const ResponseRecord& response) {
  switch (response.kind) {
    case kResponseDiscrete:
      return response.distribution == 1 ? ldvOrdinalProbitContribution
                                        : ldvOrdinalLogitContribution;
    case kResponseCensored:
      return ldvCensoredContribution;
    case kResponseFrontier:
      return ldvFrontierContribution;
    default:
      return ldvContinuousContribution;
  }
}

// Sums the terms of the logistic equations kept out of the joint probability; being independent,
// their log likelihoods simply add. With no such equations the loop does not run, so the null
// logitEquations set by ldvSetUpMultivariate is not dereferenced and the result is 0.
double ldvIndependentLogitTerms(LdvLikelihoodContext& context) {
  double sum = 0;
  for (int32_t e = 0; e < context.logitEquationCount; ++e) {
    const EquationRecord& equation = *context.logitEquations[e];
    double xb = 0;
    ldvLinearPredictor(context, &xb, equation);
    int32_t clamped = 0;
    ScaleDerivatives scale{};
    PenaltyTriple penalty{};
    const double sigma = ldvEquationScale(context, equation, &clamped, &scale, &penalty);
    // A clamped scale adds a penalty to the returned sum as well as to context.penaltySum, so the
    // sum already contains it. With penaltyOff set, the equation still contributes its ordinary
    // term at the sigma returned.
    if (clamped != 0 && !context.penaltyOff) {
      context.penaltyActive = 1;
      context.penaltySum += penalty.value;
      sum += penalty.value;
      // The penalty's score comes on top of the scale score that ordinalContribution may add
      // below; both accumulate in the same gradient entries.
      if (context.wantDerivatives)
        ldvAddScaleScore(context, equation, context.obsGradient, 1, penalty.bySigma,
                         penalty.byHetero);
    }
    // The category is looked up by the response's design position, so each logit equation must
    // have a response record.
    const int32_t category = context.responseCodes[equation.response->designPosition];
    sum += ordinalContribution(context, equation, true, xb, sigma, category, scale);
  }
  return sum;
}

}  // namespace limdep
