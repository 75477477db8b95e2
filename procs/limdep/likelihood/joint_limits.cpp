// What the joint families read of an observation beside the one-equation evaluators: the
// linear predictors of several equations, the limits of each response, the clamp to the limits,
// the SELECT rules of sample-selection models, and the scores of one equation in a joint term.
#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/numeric_limits.h"

namespace limdep {

namespace {

// Turns the current observation into what a joint density term needs, and turns the derivatives of
// that term back into parameter scores. Predictors and limits are read through the context's row
// and code views, so the observation source must have set them first. A limit code says which
// limit slots count, and the score routine branches on the same codes. A missing number stands for
// an absent limit or an unusable predictor and is passed on, not reported as an error.
constexpr double kTinyValue = kRtHalfEpsilonRounded;

double missing() { return std::numeric_limits<double>::quiet_NaN(); }

double observationLimit(const LdvLikelihoodContext& context, const ResponseRecord& response,
                        bool upper) {
  const double fixed = upper ? response.limits.upper : response.limits.lower;
  const NameEntry* variable = upper ? response.limits.upperVariable : response.limits.lowerVariable;
  const int32_t position = upper ? response.upperLimitPosition : response.lowerLimitPosition;
  // A fixed limit takes precedence; the limit variable is read when the fixed one is missing. If
  // neither exists the result is NaN, which ldvClampToBounds takes as no limit on that side.
  if (std::isnan(fixed) && variable != nullptr && position >= 0)
    return context.responseRow[position];
  return fixed;
}

bool conditionHolds(const SelectionCondition& c, double value, const LdvLogSink* log) {
  if (c.relation < kSelectEq || c.relation > kSelectLe) {
    // The parser delivers only the five relations; a record built otherwise is a program error
    // that the log should show rather than a silently unselected observation.
    if (log != nullptr && log->line != nullptr) log->line(log->sink, "Unknown operator in dvkysel");
    return false;
  }
  return ldvRelationHolds(c.relation, value, c.value);
}

}  // namespace

int32_t ldvComputeLinearPredictors(const LdvLikelihoodContext& context,
                                   const EquationRecord* const* equations, int32_t count,
                                   bool boxCoxPresent, bool residual, double* out) {
  for (int32_t e = 0; e < count; ++e) {
    const EquationRecord& equation = *equations[e];
    double sum = 0;
    for (int32_t k = 0; k < equation.regressionParameters.count; ++k) {
      const ParameterRecord* p = ldvParameterAt(equation.regressionParameters, k);
      if (!ldvParameterActive(p)) continue;
      double x = context.designRow[p->designColumn];
      if (boxCoxPresent && p->boxCoxTransformed && p->boxCoxParameter != nullptr) {
        int32_t failed = 0;
        x = ldvBoxCox(x, ldvParameterValue(p->boxCoxParameter), &failed);
      }
      sum += ldvParameterValue(p) * x;  // a missing x makes the sum missing
    }
    // A predictor that is already missing stays missing, so the response need not be read.
    if (residual && !std::isnan(sum)) {
      const ResponseRecord& response = *equation.response;
      double y = 0;
      if (response.kind == kResponseDiscrete) {
        y = context.responseCodes[response.designPosition];
      } else {
        y = context.responseRow[response.designPosition];
        if (boxCoxPresent && response.responseTransformed && response.boxCoxPower != nullptr) {
          int32_t failed = 0;
          y = ldvBoxCox(y, ldvParameterValue(response.boxCoxPower), &failed);
        }
      }
      // The residual is predictor minus response: a predictor of 2 and a response of 5 give -3.
      sum = std::isnan(y) ? missing() : sum - y;
    }
    out[e] = sum;
  }
  return 0;
}

// Returns the limit code and fills the slots that code uses. Other slots keep what the caller had
// in them, so read limits[1] only after checking the code.
int32_t ldvResponseLimits(const LdvLikelihoodContext& context, const EquationRecord& equation,
                          double limits[2], bool truncatedAsRegular, double* jacobian) {
  const ResponseRecord& response = *equation.response;
  const int32_t position = response.designPosition;
  int32_t kind = response.kind;
  if (kind == kResponseTruncated && truncatedAsRegular) kind = kResponseContinuous;
  if (jacobian != nullptr) *jacobian = 0;
  switch (kind) {
    case kResponseTruncated: {
      const int32_t code =
          response.fixedLimits ? response.limits.side : context.responseCodes[position];
      if (code == kLdvBetweenLimits || code == kLdvAboveLower)
        limits[0] = observationLimit(context, response, false);
      // A single limit goes in slot 0 whichever side it is on: a truncation below 10 gives
      // limits[0] = 10 and leaves limits[1] untouched.
      if (code == kLdvBelowUpper) limits[0] = observationLimit(context, response, true);
      if (code == kLdvBetweenLimits) limits[1] = observationLimit(context, response, true);
      return code;
    }
    case kResponseCensored:
      limits[0] = context.responseRow[position];
      return context.responseCodes[position];
    case kResponseDiscrete:
      return ldvOrdinalThresholds(equation, context.responseCodes[position], &limits[0],
                                  &limits[1]);
    case kResponseContinuous: {
      double y = context.responseRow[position];
      if (response.responseTransformed && response.boxCoxPower != nullptr) {
        const double lambda = ldvParameterValue(response.boxCoxPower);
        // Minus the log of the Box-Cox derivative y^(lambda-1), hence a term to add to a negative
        // log likelihood; lambda 1 gives 0. It needs the untransformed y, so it must come before y
        // is replaced below.
        if (jacobian != nullptr) *jacobian = (1 - lambda) * std::log(y);
        int32_t failed = 0;
        y = ldvBoxCox(y, lambda, &failed);  // a non-positive y near lambda 0 stays as it is
      }
      limits[0] = y;
      return kLdvPointValue;
    }
    default:
      return kLdvPointValue;
  }
}

double ldvObservationLimit(const LdvLikelihoodContext& context, const ResponseRecord& response,
                           bool upper) {
  return observationLimit(context, response, upper);
}

// A missing value fails both comparisons and comes back missing. The upper limit is applied last,
// so it wins if the limits cross.
double ldvClampToBounds(const LdvLikelihoodContext& context, const ResponseRecord& response,
                        double value) {
  const double lower = observationLimit(context, response, false);
  const double upper = observationLimit(context, response, true);
  if (!std::isnan(lower) && value < lower) value = lower;
  if (!std::isnan(upper) && value > upper) value = upper;
  return value;
}

// Returns 0 with the first rule that holds, or 1 when none does. A value that is not finite
// returns 1 before *matched is written, so callers should test the return code first.
int32_t dvkysel(const SelectionRecord* const* rules, int32_t ruleCount,
                const SelectionRecord** matched, double value, const LdvLogSink* log) {
  if (!std::isfinite(value)) return 1;
  for (int32_t r = 0; r < ruleCount; ++r) {
    const SelectionRecord& rule = *rules[r];
    const int32_t count = std::min<int32_t>(rule.conditionCount, rule.conditions.size());
    if (count == 0) continue;
    bool holds = conditionHolds(rule.conditions[0], value, log);
    for (int32_t j = 1; j < count; ++j) {
      const bool next = conditionHolds(rule.conditions[j], value, log);
      // Conditions combine strictly left to right, with no precedence for AND. For "= 1 OR = 5 AND
      // > 3" the value 1 gives (true or false) and false, so the rule does not hold.
      holds = rule.conditions[j - 1].joiner == kSelectAnd ? holds && next : holds || next;
    }
    if (holds) {
      *matched = &rule;
      return 0;
    }
  }
  *matched = nullptr;
  return 1;
}

void ldvAddJointEquationScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                              double* gradient, int32_t code, int32_t category, const double z[2],
                              const double e[2], double sigma, const ScaleDerivatives& scale) {
  // Both limits of an interval move together with the linear predictor, so its score takes the sum
  // of the two derivatives.
  const double total = code == kLdvBetweenLimits ? e[0] + e[1] : e[0];
  ldvAddRegressorScore(context, equation, gradient, total, sigma);
  if (equation.boxCoxParameters.count > 0)
    ldvAddBoxCoxScore(context, equation, gradient, total, sigma);
  double f = 0;
  // Skipping a zero derivative keeps an infinite z[0] from producing 0 times infinity, which would
  // be NaN.
  if (e[0] != 0 && std::fabs(z[0]) >= kTinyValue) {
    f = -e[0] * z[0] / sigma;
    if (!std::isfinite(f)) f = e[0] * z[0] > 0 ? -kLdvHuge : kLdvHuge;
  }
  // The density term also contains log(sigma), whose derivative is 1 / sigma. With z = 2, e = 2
  // and sigma = 1, f is -4 + 1 = -3, which agrees with (1 - z * z) / sigma.
  if (code == kLdvPointValue) f += 1 / sigma;
  if (code == kLdvBetweenLimits) f -= z[1] * e[1] / sigma;
  ldvAddScaleScore(context, equation, gradient, f, scale.d, scale.c);
  const PtrVector& list = equation.limitParameters;
  if (list.count == 0) return;
  // Shifts a category to the position of its lower limit in the list; the upper limit is one
  // further on. If the first limit is not estimated, category 1 has its lower limit at 1 - 2 = -1,
  // which add() ignores, and its upper limit at 0.
  const int32_t r = equation.firstLimitEstimated ? 1 : 2;
  auto add = [&](int32_t position, double value) {
    if (position < 0 || position >= list.count) return;
    const ParameterRecord* p = ldvParameterAt(list, position);
    if (ldvParameterActive(p)) gradient[p->activeIndex] += value;
  };
  // A standardised limit changes by 1 / sigma per unit of the limit itself, hence the division.
  if (code == kLdvAboveLower) add(category - r, e[0] / sigma);
  if (code == kLdvBelowUpper) add(category - r + 1, e[0] / sigma);
  if (code == kLdvBetweenLimits) {
    add(category - r, e[0] / sigma);
    add(category - r + 1, e[1] / sigma);
  }
}

}  // namespace limdep
