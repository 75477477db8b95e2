// Separation warnings of discrete fits, from the log likelihood and the fitted probabilities.
#include "procs/limdep/runs/fit_separation.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/output/observation_predictions.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/name_table.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// A fitted probability this close to 0 or 1 is 0 or 1 to a double's precision.
constexpr double kProbabilityEpsilon = 10 * DBL_EPSILON;

// Whether the likelihood is a probability (at most 1, its log at most 0): every equation of the
// model is discrete. An equation of a continuous response (a selection model's outcome, say)
// puts a density into the likelihood, and the log of a density takes any sign with the units of
// the data (the outcome in units 1000 times smaller adds n log 1000), so a log likelihood near
// or above 0 says nothing about separation there.
bool likelihoodIsProbability(const LdvLikelihoodContext& likelihood) {
  if (likelihood.equations == nullptr) return true;
  for (int32_t e = 0; e < likelihood.equationCount; ++e) {
    const ResponseRecord* response = likelihood.equations[e].response;
    if (response == nullptr || response->kind != kResponseDiscrete) return false;
  }
  return true;
}

}  // namespace

void ldvWarnIfSeparated(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                        const OptimizerFitResult& fit, double used, bool oneEquation) {
  const EquationRecord* equation = likelihood.mainEquation;
  if (equation == nullptr || equation->response == nullptr ||
      equation->response->kind != kResponseDiscrete || rtIsMissing(fit.logLikelihood) ||
      !std::isfinite(fit.logLikelihood) || !(used > 0))
    return;
  const NameEntry* variable = equation->response->variable;
  const std::string name = variable != nullptr ? variable->name : std::string();
  // A log likelihood that is 0 to within 1e-6 per observation fits every observation with
  // probability 1: the data are separated and the optimizer stopped only because the likelihood
  // no longer changes while the coefficients grow without bound.
  if (likelihoodIsProbability(likelihood) && -fit.logLikelihood < 1e-6 * used) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSeparated, {name});
    return;
  }
  if (!oneEquation) return;
  // The fitted probability of each observation's category, as the observation's predictions
  // give it (without the rest of the predictions).
  int64_t extreme = 0, observations = 0;
  const int32_t position = equation->response->designPosition;
  likelihood.source.first(likelihood, 0);
  while (likelihood.source.next(likelihood) != 0) {
    double x = 0;
    if (ldvLinearPredictor(likelihood, &x, *equation) != 0 || !std::isfinite(x)) continue;
    const double sigma = ldvEquationScale(likelihood, *equation, nullptr, nullptr, nullptr);
    const int32_t observed = likelihood.responseCodes != nullptr && position >= 0
                                 ? likelihood.responseCodes[position]
                                 : -1;
    if (!std::isfinite(sigma) || observed < 0) continue;
    const double p = ldvCategoryProbability(*equation, x, sigma, observed);
    if (rtIsMissing(p) || !std::isfinite(p)) continue;
    ++observations;
    if (p <= kProbabilityEpsilon || p >= 1 - kProbabilityEpsilon) ++extreme;
  }
  if (extreme > 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgExtremeProbabilities,
               {name, std::to_string(extreme), std::to_string(observations)});
}

}  // namespace limdep
