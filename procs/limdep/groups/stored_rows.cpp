// Observation rows of a BY group: layout, value checks, limit classification and group sums.
#include "procs/limdep/groups/stored_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/name_table.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/name_table.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Lays out a stored observation row, checks the values that go into it and sums up the group.
// ldvLayOutObservationRow comes first, since the checks find their values through its indexes. The
// value checks take a set of flags and return it with their own bits added, so they can be called
// one after another. ldvCheckResponseValue also writes: it moves censored values to their limit in
// the row, sets level codes and counts the moves in ObservationChecks, which
// ldvReportCensoredMoves reads after the pass. GroupTotals::add collects the counts and sums that
// ldvCheckGroupTotals judges.
constexpr double kValueLimit = kRtSqrtLargestHundredth;  // larger magnitudes are out of range
constexpr double kTinySum = kRtHalfEpsilonRounded;

std::string nameOf(const ResponseRecord& response) {
  return std::string(response.variable->name, static_cast<size_t>(response.variable->nameLength));
}

void limited(ProcedureContext& context, ObservationMessageLimit& limit, bool report,
             int32_t detailed, const std::vector<std::string>& arguments) {
  // Returning before next() keeps the message counter unchanged in a pass that does not report.
  if (!report) return;
  const int32_t which = limit.next();
  if (which == 1) ldvMessage(context, kProcWarning, kLdvMessageSet, detailed, arguments);
  // The closing message is the number after the detailed one, so each pair used here must stay
  // adjacent.
  if (which == 2) ldvMessage(context, kProcWarning, kLdvMessageSet, detailed + 1);
}

// The response's limits for this observation: constants, or its limit variables' values.
void limitsOf(const ResponseRecord& response, int32_t r, const ObservationRowLayout& layout,
              const double* values, double* lower, double* upper) {
  const auto at = [&](int32_t index) { return values[index]; };
  *lower = layout.lowerLimitIndex[static_cast<size_t>(r)] >= 0
               ? at(layout.lowerLimitIndex[static_cast<size_t>(r)])
               : response.limits.lower;
  *upper = layout.upperLimitIndex[static_cast<size_t>(r)] >= 0
               ? at(layout.upperLimitIndex[static_cast<size_t>(r)])
               : response.limits.upper;
}

}  // namespace

ObservationRowLayout ldvLayOutObservationRow(const ModelSetup& setup, int32_t designColumns) {
  ObservationRowLayout layout;
  layout.designCount = designColumns;
  layout.responseCount = static_cast<int32_t>(setup.responses.size());
  layout.hasFrequency = setup.freqVariable != nullptr;
  layout.hasWeight = setup.weightVariable != nullptr;
  for (const ResponseRecord* response : setup.responses) {
    const bool isClass = (response->variable->flags & kNameClass) != 0;
    // Only numeric responses take a double: numeric, CLASS, numeric gives the indexes 0, -1, 1.
    layout.valueIndex.push_back(isClass ? -1 : layout.responseValueCount++);
  }
  layout.limitValueCount = static_cast<int32_t>(setup.limitVariables.size());
  // Limit values lie behind the response values, so with 2 response values the first limit
  // variable has index 2. The loop above must be finished by then, as it settles
  // responseValueCount. Responses with the same limit variable share its index, and -1 means a
  // constant limit or none.
  const auto limitIndex = [&](const NameEntry* variable) {
    const auto at = std::find(setup.limitVariables.begin(), setup.limitVariables.end(), variable);
    return variable == nullptr || at == setup.limitVariables.end()
               ? -1
               : layout.responseValueCount +
                     static_cast<int32_t>(at - setup.limitVariables.begin());
  };
  for (const ResponseRecord* response : setup.responses) {
    layout.lowerLimitIndex.push_back(limitIndex(response->limits.lowerVariable));
    layout.upperLimitIndex.push_back(limitIndex(response->limits.upperVariable));
  }
  const int64_t f = layout.hasFrequency ? 1 : 0, w = layout.hasWeight ? 1 : 0;
  const int64_t dataValues = layout.responseValueCount + layout.limitValueCount;
  const int64_t doubles = designColumns + f + w + dataValues;
  // The order in a row is design columns, frequency, weight, response values, limit values, then
  // the 4-byte level codes. An absent frequency or weight takes no room and its offset equals that
  // of the next part, so hasFrequency and hasWeight must be asked before the offset is used.
  layout.frequencyOffset = 8 * static_cast<int64_t>(designColumns);
  layout.weightOffset = 8 * (designColumns + f);
  layout.valuesOffset = 8 * (designColumns + f + w);
  layout.levelsOffset = 8 * doubles;
  layout.valuesBytes = 8 * dataValues;
  // Rounded up to whole doubles because rows follow one another in an array of doubles. With 3
  // design columns, a frequency, 1 value and 1 response, 40 + 4 = 44 bytes become 48.
  layout.rowSize = (8 * doubles + 4 * static_cast<int64_t>(layout.responseCount) + 7) / 8 * 8;
  return layout;
}

uint32_t ldvCheckObservationValues(const ObservationChecks& checks, const double* design,
                                   const double* frequency, const double* weight,
                                   const double* values, uint32_t flags) {
  const ObservationRowLayout& layout = *checks.layout;
  // With checking off, only the out-of-range bit of the incoming flags survives.
  if (!checks.check) return flags & kObsValueOutOfRange;
  if (weight != nullptr && std::isnan(*weight)) flags |= kObsInvalidWeight;
  // GroupTotals::add rounds frequencies down, so one such as 0.5 would count as 0.
  if (frequency != nullptr && (std::isnan(*frequency) || *frequency < 1))
    flags |= kObsInvalidWeight;
  const auto outOfRange = [](double v) { return std::isnan(v) || std::fabs(v) > kValueLimit; };
  // A NaN compares false and passes here; ldvCheckDesignValues catches it in the columns an
  // equation uses.
  if ((flags & kObsDesignOutOfRange) == 0 &&
      std::any_of(design, design + layout.designCount,
                  [](double v) { return std::fabs(v) > kValueLimit; }))
    flags |= kObsDesignOutOfRange;
  const int32_t dataValues = layout.responseValueCount + layout.limitValueCount;
  if ((flags & kObsValueOutOfRange) == 0)
    for (int32_t k = 0; k < layout.responseValueCount; ++k) {
      // skipValues goes by the index among the response values, not by the response number; the
      // two differ once a CLASS response comes before.
      const bool skipped = checks.skipValues != nullptr &&
                           static_cast<size_t>(k) < checks.skipValues->size() &&
                           (*checks.skipValues)[static_cast<size_t>(k)] != 0;
      if (!skipped && outOfRange(values[k])) flags |= kObsValueOutOfRange;
    }
  // NaN in a limit variable means that the observation has no limit on that side, so only the
  // magnitude is checked.
  for (int32_t k = layout.responseValueCount; k < dataValues; ++k)
    if (!std::isnan(values[k]) && std::fabs(values[k]) > kValueLimit) flags |= kObsValueOutOfRange;
  return flags;
}

// Looks only at columns whose coefficient in this equation has state 0, so a bad value in a column
// the equation does not use leaves the observation in. The first bad value settles the result.
uint32_t ldvCheckDesignValues(const EquationRecord& equation, const double* values, double bound,
                              uint32_t flags) {
  const PtrVector& list = equation.regressionParameters;
  for (int32_t k = 0; k < list.count; ++k) {
    const auto* parameter = static_cast<const ParameterRecord*>(list.items[k]);
    if (parameter->state != 0 || parameter->designColumn < 0) continue;
    const double v = values[parameter->designColumn];
    if (!std::isfinite(v) || std::fabs(v) > bound) return flags | kObsDesignOutOfRange;
  }
  return flags;
}

// The outputs are upper first, then lower, the reverse of limitsOf; both are double pointers, so
// the compiler will not notice a swap.
int32_t ldvClassifyObservationLimits(const ResponseRecord& response, int32_t r,
                                     const ObservationRowLayout& layout, const double* values,
                                     double* upper, double* lower) {
  limitsOf(response, r, layout, values, lower, upper);
  const bool fromDataLower = layout.lowerLimitIndex[static_cast<size_t>(r)] >= 0;
  const bool fromDataUpper = layout.upperLimitIndex[static_cast<size_t>(r)] >= 0;
  const bool hasLower = !std::isnan(*lower);
  const bool hasUpper = !std::isnan(*upper);
  // Only constant limits in the wrong order give 1, as with lower 10 and upper 5. The same pair
  // read from variables gives -3, and ldvCheckResponseValue finds it by comparing the limits
  // itself.
  if (hasLower && hasUpper && !fromDataLower && !fromDataUpper && *lower >= *upper) return 1;
  // -3 is both limits, -2 only an upper one, -1 only a lower one, 0 none.
  return hasLower && hasUpper ? -3 : hasUpper ? -2 : hasLower ? -1 : 0;
}

uint32_t ldvCheckResponseValue(ObservationChecks& checks, ResponseRecord& response, int32_t r,
                               double* values, int32_t* levels, int32_t levelIndex,
                               uint32_t flags) {
  ProcedureContext& context = *checks.context;
  const ObservationRowLayout& layout = *checks.layout;
  const int32_t index = layout.valueIndex[static_cast<size_t>(r)];
  // A discrete response needs no limits: its level index is stored as it is, and a negative one
  // marks the observation as out of range.
  if (response.kind == kResponseDiscrete) {
    levels[r] = levelIndex;
    return levelIndex < 0 ? flags | kObsValueOutOfRange : flags;
  }
  if (index < 0 || (response.kind != kResponseCensored && response.kind != kResponseTruncated))
    return flags;
  // A reference into the caller's row, so that moving the value to a limit below changes what is
  // stored.
  double& value = values[index];
  double lower = 0, upper = 0;
  const int32_t sides = ldvClassifyObservationLimits(response, r, layout, values, &upper, &lower);
  const bool hasLower = !std::isnan(lower), hasUpper = !std::isnan(upper);
  // A limit not given reads "none".
  const auto limitText = [](double limit) {
    return std::isnan(limit) ? std::string("none") : ldvNumberText(limit);
  };
  const auto limitTexts = [&] {
    return std::vector<std::string>{nameOf(response), ldvNumberText(value), limitText(lower),
                                    limitText(upper)};
  };
  // Equal limits are refused like inverted ones, as they leave no room between them.
  if (hasLower && hasUpper && upper <= lower) {
    limited(context, checks.limitOrderMessages, checks.report, kMsgInvertedLimits, limitTexts());
    return flags | kObsLimitsInverted;
  }
  // Limits read from the data widen the working range the group's limits come from.
  if (layout.lowerLimitIndex[static_cast<size_t>(r)] >= 0 && hasLower)
    response.limits.workingLower = std::min(response.limits.workingLower, lower);
  if (layout.upperLimitIndex[static_cast<size_t>(r)] >= 0 && hasUpper)
    response.limits.workingUpper = std::max(response.limits.workingUpper, upper);
  if (response.kind == kResponseTruncated) {
    // A value equal to a limit is accepted; only one strictly outside is refused.
    if ((hasLower && value < lower) || (hasUpper && value > upper)) {
      limited(context, checks.truncationMessages, checks.report, kMsgTruncatedValueOutsideLimits,
              limitTexts());
      return flags | kObsValueOutOfRange;
    }
    response.limits.side = sides;
    levels[r] = sides;
    return flags;
  }
  // A value beyond a censoring limit is censored there: what is known of it is that it lies at
  // or beyond the limit. That is ordinary censoring, counted for one note at the end of the pass.
  if ((hasLower && value < lower) || (hasUpper && value > upper)) {
    const bool below = hasLower && value < lower;
    std::vector<int64_t>& moved = below ? checks.belowLowerLimit : checks.aboveUpperLimit;
    // The counters grow on demand up to the highest response with a moved value, so a list can be
    // shorter than the number of responses.
    if (moved.size() <= static_cast<size_t>(r)) moved.resize(static_cast<size_t>(r) + 1, 0);
    ++moved[static_cast<size_t>(r)];
    value = below ? lower : upper;
  }
  // With limits 0 and 10, a value of -3 has been moved to 0 and gives -2, 12 gives -1 and 4 gives
  // 0. A value of exactly 0 in the data gives -2 as well. These codes differ from the truncated
  // ones above, where -1 is a lower limit alone.
  levels[r] = hasLower && value == lower ? -2 : hasUpper && value == upper ? -1 : 0;
  return flags;
}

void ldvReportCensoredMoves(ProcedureContext& context, const ModelSetup& setup,
                            const ObservationChecks& checks) {
  if (!checks.report) return;
  for (size_t r = 0; r < setup.responses.size(); ++r) {
    const ResponseRecord& response = *setup.responses[r];
    // A response beyond the end of the list had no value moved, so its count is 0.
    const auto count = [r](const std::vector<int64_t>& moved) {
      return r < moved.size() ? moved[r] : int64_t{0};
    };
    // A limit read from a variable is named by it.
    const auto limitText = [](const NameEntry* variable, double limit) {
      return variable != nullptr ? std::string(variable->name) : ldvNumberText(limit);
    };
    if (const int64_t below = count(checks.belowLowerLimit); below > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgCensoredAtLowerLimit,
                 {nameOf(response), std::to_string(below),
                  limitText(response.limits.lowerVariable, response.limits.lower)});
    if (const int64_t above = count(checks.aboveUpperLimit); above > 0)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgCensoredAtUpperLimit,
                 {nameOf(response), std::to_string(above),
                  limitText(response.limits.upperVariable, response.limits.upper)});
  }
}

// NaN and infinity do not count as huge here. Frequency and weight lie between the two ranges
// searched and are not looked at.
bool ldvRowHasHugeValue(const ObservationRowLayout& layout, const double* row) {
  const auto huge = [](double v) { return std::isfinite(v) && std::fabs(v) > kValueLimit; };
  const double* values = row + layout.valuesOffset / 8;
  return std::any_of(row, row + layout.designCount, huge) ||
         std::any_of(values, values + layout.responseValueCount + layout.limitValueCount, huge);
}

void GroupTotals::add(bool excludedObservation, const double* frequency, const double* weight) {
  if (excludedObservation) {
    ++excluded;
    const auto negative = [](const double* v) { return v != nullptr && !std::isnan(*v) && *v < 0; };
    // An observation with both values negative counts once.
    if (negative(frequency) || negative(weight)) ++excludedNegative;
    return;
  }
  ++kept;
  // The small addition keeps a frequency stored just under a whole number from losing one:
  // 2.999999999 counts as 3, while 2.7 counts as 2.
  const double f = frequency != nullptr ? std::floor(*frequency + 1e-8) : 1.0;
  const double w = weight != nullptr ? *weight : 1.0;
  frequencySum += f;
  weightSum += w;
  weightFrequencySum += w * f;
}

int32_t ldvCheckGroupTotals(ProcedureContext& context, const GroupTotals& totals, bool hasFrequency,
                            bool hasWeight) {
  const auto tooSmall = [&](const char* which, double sum) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgSumsNotUsable, {which, ldvNumberText(sum)});
    return 1;
  };
  int32_t result = 0;
  // The chain reports at most one sum, the weights before the frequencies and the product last.
  // Without either variable nothing is refused, even for a group with no kept observation.
  if (hasWeight && totals.weightSum < kTinySum)
    result = tooSmall("weights", totals.weightSum);
  else if (hasFrequency && totals.frequencySum < kTinySum)
    result = tooSmall("frequencies", totals.frequencySum);
  else if (totals.weightFrequencySum < kTinySum && (hasFrequency || hasWeight))
    result = tooSmall("weights*frequencies", totals.weightFrequencySum);
  // This warning is independent of the error above and does not change the result.
  if (totals.excludedNegative > 0)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNegativeFrequencyOrWeight);
  return result;
}

}  // namespace limdep
