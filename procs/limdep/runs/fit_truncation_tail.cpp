// The exponential-tail warning of a truncated fit whose fitted means lie beyond the limit.
//
// A normal distribution truncated to y > c whose mean m lies a distance a = c - m > 0 below c
// has, on y > c, the log density
//   -log sigma - (y - m)^2 / (2 sigma^2) - log Phi(-a / sigma) - log sqrt(2 pi).
// Along m = c - k a, sigma = sqrt(k) s the Mills ratio expansion of log Phi gives, as k grows,
// log r - r (y - c) with r = a / s^2: the exponential distribution from c. When the data are
// better fitted by that tail than by any normal whose mean is near them (many values at or just
// above the limit, as a count with its zeros), the search runs out along the path with ever
// larger coefficients and scale, and stops where the likelihood no longer changes visibly.
#include "procs/limdep/runs/fit_truncation_tail.h"

#include <cmath>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// The path moves every mean towards -infinity about c; with c != 0 that needs an intercept to
// carry the shift c (1 - k).
bool pathExists(const EquationRecord& equation, double limit) {
  if (limit == 0) return true;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (p->isIntercept && p->state == 0) return true;
  }
  return false;
}

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace

void ldvWarnIfTruncationTail(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                             const OptimizerFitResult& fit, double used, bool oneEquation) {
  const EquationRecord* equation = likelihood.mainEquation;
  if (!oneEquation || equation == nullptr || equation->response == nullptr) return;
  const ResponseRecord& response = *equation->response;
  if (response.kind != kResponseTruncated || !response.fixedLimits ||
      response.responseTransformed || response.designPosition < 0 ||
      rtIsMissing(fit.logLikelihood) || !std::isfinite(fit.logLikelihood) || !(used > 0))
    return;
  // One limit: below (side -1) or above (side -2).
  const bool lower = response.limits.side == -1;
  if (!lower && response.limits.side != -2) return;
  const double limit = lower ? response.limits.lower : response.limits.upper;
  if (!std::isfinite(limit) || !pathExists(*equation, limit)) return;

  double tail = 0;
  likelihood.source.first(likelihood, 0);
  while (likelihood.source.next(likelihood) != 0) {
    double mean = 0;
    if (ldvLinearPredictor(likelihood, &mean, *equation) != 0 || !std::isfinite(mean)) return;
    const double sigma = ldvEquationScale(likelihood, *equation, nullptr, nullptr, nullptr);
    const double y = likelihood.responseRow[response.designPosition];
    if (!std::isfinite(sigma) || !(sigma > 0) || !std::isfinite(y)) return;
    const double beyond = lower ? limit - mean : mean - limit;  // > 0: the mean lies beyond c
    if (!(beyond > 0)) return;
    const double rate = beyond / (sigma * sigma);
    tail += ldvObservationWeight(likelihood) * (std::log(rate) - rate * std::fabs(y - limit));
  }
  // The limit is a value the likelihood approaches, so any excess beyond the rounding of the two
  // sums (about 1e-13 relative) shows that the fit is not a maximum.
  const double rounding = 1e-10 * (std::fabs(fit.logLikelihood) + used);
  if (!std::isfinite(tail) || !(tail > fit.logLikelihood + rounding)) return;
  const NameEntry* variable = response.variable;
  const std::string name = variable != nullptr ? variable->name : std::string();
  ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgTruncationTail,
             {name, shortNumber(tail), shortNumber(fit.logLikelihood)});
}

}  // namespace limdep
