// The per-observation callbacks of the random-parameters family: the one-equation evaluators
// give the contribution at the draw's mean and the fixed parameters' scores; the derivative by
// the standardised value then turns the random index entries (d mu / d theta) into scores.
#include <cmath>

#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {
namespace {

// A random parameter's score is -(d mu / d theta) s / sigma, as a regressor's is -x s / sigma.
void scoreRandomEntries(double* gradient, const int32_t* randomIndex, int32_t randomCount, double s,
                        double sigma) {
  // With no gradient buffer there are no entries to turn into scores, so the value alone is used.
  if (gradient == nullptr) return;
  // On entry each listed entry holds d mu / d theta and is overwritten by its score, so this may
  // run only once per observation on freshly filled entries. With an entry of 0.5, s = 2 and sigma
  // = 4 the score is 0.5 * (-2 / 4) = -0.25.
  for (int32_t k = 0; k < randomCount; ++k) gradient[randomIndex[k]] *= -s / sigma;
}

// Shared ending of the ordinal, censored and continuous callbacks. It passes on the error flag the
// contribution left in the context and hands `value` back unchanged; the frontier callback does
// this itself because its derivative is by the mean, not by the standardised value.
double finish(LdvLikelihoodContext& context, double value, double* gradient,
              const int32_t* randomIndex, int32_t randomCount, double s, double sigma,
              int32_t* status) {
  *status = context.errorFlag;
  // A value of kLdvHuge marks a term that could not be evaluated, so its s is not used and the
  // random entries keep d mu / d theta.
  if (context.wantDerivatives && value != kLdvHuge)
    scoreRandomEntries(gradient, randomIndex, randomCount, s, sigma);
  return value;
}

// Probit and logit share this path. The observation is worked through twice: the contribution
// gives the value and the fixed parameters' scores, then the bare term is formed again only to
// obtain s, which the contribution does not return.
double ordinal(LdvLikelihoodContext& context, const EquationRecord& equation, bool logistic,
               double mu, double sigma, double y, int32_t category, const ScaleDerivatives& scale,
               double* gradient, const int32_t* randomIndex, int32_t randomCount, int32_t* status) {
  // The contribution takes no gradient argument; it finds the buffer through the context, so this
  // must be set before the call.
  context.obsGradient = gradient;
  const ResponseRecord& response = *equation.response;
  const double value = logistic ? ldvOrdinalLogitContribution(context, equation, response, mu,
                                                              sigma, y, category, scale)
                                : ldvOrdinalProbitContribution(context, equation, response, mu,
                                                               sigma, y, category, scale);
  // Zeroed so that der.s is defined when no derivatives are wanted; finish then leaves it unused.
  LdvTermDerivatives der{};
  if (context.wantDerivatives) {
    double lower = 0, upper = 0;
    // For code -3 the category lies between both thresholds; for -1 and -2 only `lower` is used,
    // and `upper` does not matter.
    const int32_t code = ldvOrdinalThresholds(equation, category, &lower, &upper);
    // The returned term is dropped, as `value` already holds the contribution; only der.s is
    // needed.
    ldvOrdinalTerm(context.tailGuard, logistic, code, lower, upper, mu, sigma, &der);
  }
  return finish(context, value, gradient, randomIndex, randomCount, der.s, sigma, status);
}

}  // namespace

double ldvRandObsProbit(LdvLikelihoodContext& context, const EquationRecord& equation, double mu,
                        double sigma, double y, int32_t category, const ScaleDerivatives& scale,
                        double* gradient, const int32_t* randomIndex, int32_t randomCount,
                        int32_t* status) {
  return ordinal(context, equation, false, mu, sigma, y, category, scale, gradient, randomIndex,
                 randomCount, status);
}

double ldvRandObsLogit(LdvLikelihoodContext& context, const EquationRecord& equation, double mu,
                       double sigma, double y, int32_t category, const ScaleDerivatives& scale,
                       double* gradient, const int32_t* randomIndex, int32_t randomCount,
                       int32_t* status) {
  return ordinal(context, equation, true, mu, sigma, y, category, scale, gradient, randomIndex,
                 randomCount, status);
}

// The same limit code goes to the contribution and to the term, so that s belongs to the value
// returned. For an uncensored y (code 0) s is z itself: y = 3, mu = 1 and sigma = 2 give z = 1,
// and the random entries are multiplied by -1 / 2.
double ldvRandObsCensored(LdvLikelihoodContext& context, const EquationRecord& equation, double mu,
                          double sigma, double y, int32_t code, const ScaleDerivatives& scale,
                          double* gradient, const int32_t* randomIndex, int32_t randomCount,
                          int32_t* status) {
  context.obsGradient = gradient;
  const double value =
      ldvCensoredContribution(context, equation, *equation.response, mu, sigma, y, code, scale);
  LdvTermDerivatives der{};
  if (context.wantDerivatives) ldvCensoredTerm(context.tailGuard, y, mu, sigma, code, &der);
  return finish(context, value, gradient, randomIndex, randomCount, der.s, sigma, status);
}

// A regular or truncated normal response: the derivative by the standardised value is that of
// the term the one-equation evaluator forms (z, less the truncation's share when truncated).
double ldvRandObsContinuous(LdvLikelihoodContext& context, const EquationRecord& equation,
                            double mu, double sigma, double y, int32_t code,
                            const ScaleDerivatives& scale, double* gradient,
                            const int32_t* randomIndex, int32_t randomCount, int32_t* status) {
  context.obsGradient = gradient;
  const ResponseRecord& response = *equation.response;
  const double value =
      ldvContinuousContribution(context, equation, response, mu, sigma, y, code, scale);
  LdvTermDerivatives der{};
  if (context.wantDerivatives && value != kLdvHuge) {
    // The term works on a resolved observation, with y transformed if Box-Cox applies and the
    // truncation limits filled in, so the raw y cannot be passed to it directly.
    const LdvContinuousObservation obs =
        ldvContinuousObservation(context, response, mu, sigma, y, code);
    ldvContinuousTerm(context.tailGuard, obs, &der);
  }
  return finish(context, value, gradient, randomIndex, randomCount, der.s, sigma, status);
}

// A stochastic frontier response: its regressors' scores are the derivative by the mean times
// the regressor, so a random entry is multiplied by that derivative. An inefficiency scale at
// the floor fails the evaluation rather than giving a huge term.
double ldvRandObsFrontier(LdvLikelihoodContext& context, const EquationRecord& equation, double mu,
                          double sigma, double y, int32_t code, const ScaleDerivatives& scale,
                          double* gradient, const int32_t* randomIndex, int32_t randomCount,
                          int32_t* status) {
  const ResponseRecord& response = *equation.response;
  const PtrVector& frontier = equation.frontierParameters;
  LdvFrontierObservation obs{};
  obs.y = y, obs.xb = mu, obs.sigmaV = sigma;
  // The frontier parameters are read by position: the inefficiency scale first, then the mean
  // before truncation. One that the model does not have counts as 0.
  obs.sigmaU = frontier.count > 0 ? ldvParameterValue(ldvParameterAt(frontier, 0)) : 0;
  obs.mu = frontier.count > 1 ? ldvParameterValue(ldvParameterAt(frontier, 1)) : 0;
  obs.distribution = response.frontierType;
  obs.cost = response.frontierSide == 2;
  // This is the floor below which ldvFrontierTerm gives kLdvHuge. It is tested only for the three
  // known distributions, and a missing scale, read as 0, also ends here.
  if (obs.distribution >= kLdvFrontierExponential &&
      obs.distribution <= kLdvFrontierTruncatedNormal && obs.sigmaU < 3.161013638317053e-8) {
    context.errorFlag = 1;
    *status = 1;
    // The 0 is no likelihood value; the caller must look at the status first. The gradient has not
    // been touched at this point.
    return 0;
  }
  context.obsGradient = gradient;
  const double value =
      ldvFrontierContribution(context, equation, response, mu, sigma, y, code, scale);
  *status = context.errorFlag;
  // In each of these cases the random entries stay unscaled: the evaluation failed, no scores are
  // wanted, the term is unusable or there is no buffer.
  if (context.errorFlag != 0 || !context.wantDerivatives || value == kLdvHuge ||
      gradient == nullptr)
    return value;
  int32_t failed = 0;
  LdvFrontierDerivatives der{};
  ldvFrontierTerm(obs, &failed, &der);
  // byXb is already the derivative by the mean, sign and scale included, so no -1 / sigma is
  // applied here. An entry of 0.5 with byXb = -0.4 becomes -0.2.
  for (int32_t k = 0; k < randomCount; ++k) gradient[randomIndex[k]] *= der.byXb;
  return value;
}

// A null result means that the response kind cannot have random parameters;
// ldvAppendRandomParameters turns it into an error message before any fit. A new kind therefore
// needs both a callback and a case here.
LdvRandomCallback ldvRandomCallbackFor(const ResponseRecord& response) {
  switch (response.kind) {
    case kResponseDiscrete:
      // Distribution 1 selects the probit; every other code is handled as logit.
      return response.distribution == 1 ? ldvRandObsProbit : ldvRandObsLogit;
    case kResponseCensored:
      return ldvRandObsCensored;
    case kResponseContinuous:
    // Truncated responses share the regular callback because the limit code and limits carry the
    // difference.
    case kResponseTruncated:
      return ldvRandObsContinuous;
    case kResponseFrontier:
      return ldvRandObsFrontier;
    default:
      return nullptr;
  }
}

}  // namespace limdep
