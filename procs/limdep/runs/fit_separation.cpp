// Separation warnings of discrete fits, from the log likelihood and the fitted probabilities.
#include "procs/limdep/runs/fit_separation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/output/observation_predictions.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/name_table.h"
#include "runtime/missing.h"
#include "statespace/linear_program.h"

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

// The directions of the discrete equation that the likelihood's maximum could run off along:
// its active regression coefficients and thresholds. Observation i of category c (of K) has
// P_i = F((mu_c - x_i'b) / s_i) - F((mu_{c-1} - x_i'b) / s_i), with F increasing and the first
// and last terms absent at the ends. Along a direction (db, dmu) with
//   a_i'd = dmu_c - x_i'db >= 0 (c < K - 1) and x_i'db - dmu_{c-1} >= 0 (c > 0)
// for every term, no probability falls, and one that rises does so for ever: where some a_i'd
// is positive the likelihood has no maximum at all (the data are separated, completely or
// quasi-completely). By Stiemke's theorem of the alternative exactly one of two holds: such a
// direction exists, or some y > 0 has A'y = 0. The second is a linear program's feasibility,
// y = 1 + w with w >= 0 and A'w = -A'1: infeasible means separated. The rows are those of
// the observations with a positive weight and frequency; a threshold held at 0 (the first, when
// the intercept stands for it) has no direction.
constexpr double kLargestTableau = 1e7;  // numbers of the simplex tableau the test may build

enum class SeparationDecision { kOverlap, kSeparated, kUndecided };

SeparationDecision separationByDirections(LdvLikelihoodContext& likelihood,
                                          const EquationRecord& equation) {
  const int32_t categories = equation.response->levelCount;
  const int32_t position = equation.response->designPosition;
  if (categories < 2 || position < 0) return SeparationDecision::kUndecided;
  // The columns: the active regression coefficients, then the active thresholds.
  std::vector<const ParameterRecord*> regressors;
  for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
    const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
    if (ldvParameterActive(p)) regressors.push_back(p);
  }
  std::vector<int32_t> thresholdColumn(static_cast<size_t>(categories - 1), -1);
  auto columns = static_cast<int32_t>(regressors.size());
  for (int32_t j = 0; j + 1 < categories; ++j) {
    const int32_t at = equation.firstLimitEstimated ? j : j - 1;
    if (at < 0 || at >= equation.limitParameters.count) continue;
    if (ldvParameterActive(ldvParameterAt(equation.limitParameters, at)))
      thresholdColumn[static_cast<size_t>(j)] = columns++;
  }
  if (columns == 0) return SeparationDecision::kUndecided;
  std::vector<double> rows;  // one row of `columns` numbers per term
  std::vector<double> x(regressors.size());
  likelihood.source.first(likelihood, 0);
  while (likelihood.source.next(likelihood) != 0) {
    if (!(*likelihood.weightValue > 0) || !(*likelihood.frequencyValue > 0)) continue;
    const int32_t category =
        likelihood.responseCodes != nullptr ? likelihood.responseCodes[position] : -1;
    if (category < 0 || category >= categories) continue;
    bool usable = true;
    for (size_t k = 0; k < regressors.size() && usable; ++k) {
      const ParameterRecord* p = regressors[k];
      double value = likelihood.designRow[p->designColumn];
      if (p->boxCoxTransformed && p->boxCoxParameter != nullptr) {
        int32_t failed = 0;
        value = ldvBoxCox(value, ldvParameterValue(p->boxCoxParameter), &failed);
        usable = failed == 0;
      }
      x[k] = value;
      usable = usable && std::isfinite(value);
    }
    if (!usable) continue;
    for (const int32_t sign : {1, -1}) {
      // sign 1: the term of the upper threshold mu_c; -1: of the lower one mu_{c-1}.
      const int32_t j = sign > 0 ? category : category - 1;
      if (j < 0 || j + 1 >= categories) continue;
      // The tableau: a row per column and the cost row, by the terms, the artificials and b.
      const double terms = static_cast<double>(rows.size() / static_cast<size_t>(columns)) + 1;
      if ((columns + 1.0) * (terms + columns + 1.0) > kLargestTableau)
        return SeparationDecision::kUndecided;
      const size_t at = rows.size();
      rows.resize(at + static_cast<size_t>(columns), 0.0);
      for (size_t k = 0; k < x.size(); ++k) rows[at + k] = -sign * x[k];
      if (thresholdColumn[static_cast<size_t>(j)] >= 0)
        rows[at + static_cast<size_t>(thresholdColumn[static_cast<size_t>(j)])] = sign;
    }
  }
  const size_t n = rows.size() / static_cast<size_t>(columns);
  if (n == 0) return SeparationDecision::kUndecided;
  // Each column in units of its largest magnitude, so that the solver's tolerances are relative.
  std::vector<double> largest(static_cast<size_t>(columns), 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < static_cast<size_t>(columns); ++k)
      largest[k] = std::max(largest[k], std::fabs(rows[i * static_cast<size_t>(columns) + k]));
  SsnLinearProgram lp;
  lp.rows = columns;
  lp.columns = static_cast<int32_t>(n);
  lp.a.assign(static_cast<size_t>(columns) * n, 0.0);
  lp.b.assign(static_cast<size_t>(columns), 0.0);
  lp.cost.assign(n, 0.0);
  for (size_t k = 0; k < static_cast<size_t>(columns); ++k) {
    if (largest[k] == 0) continue;
    for (size_t i = 0; i < n; ++i) {
      const double a = rows[i * static_cast<size_t>(columns) + k] / largest[k];
      lp.a[k * n + i] = a;
      lp.b[k] -= a;
    }
  }
  std::vector<double> w;
  return ssnSolveLinearProgram(lp, w) == kSsnLpInfeasible ? SeparationDecision::kSeparated
                                                          : SeparationDecision::kOverlap;
}

// Whether the fit's parameters may move freely: RESTRICT and BOUNDS statements limit the
// directions, and the test above does not know them.
bool unrestricted(const ProcedureContext& context) {
  return context.restrictions == nullptr ||
         (context.restrictions->restricts.empty() && context.restrictions->bounds.empty());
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
  if (unrestricted(context) &&
      separationByDirections(likelihood, *equation) == SeparationDecision::kSeparated) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgSeparatedNoMaximum, {name});
    return;
  }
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
