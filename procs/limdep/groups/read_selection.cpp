// Sample-selection models while a BY group is read: the outcome an observation selects, and the
// checks of the selection levels and of the selected outcomes after the checking pass.
#include "procs/limdep/groups/read_selection.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Matches an observation's selection value with the SELECT conditions and, after the pass, fits
// the model to what was selected. ldvSelectOutcome serves single observations; the tallies arrive
// filled, and the two checks read them. ldvCheckSelectionLevels only reports, while
// ldvCheckSelectedOutcomes can also take parameters out of the model. Each removal goes through
// drop, which notes the former state in setup.droppedInGroup; ldvRestoreDroppedParameters must run
// before the next group, or the parameters stay out.
constexpr double kTinyTotal = kRtHalfEpsilonRounded;

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // A text of blanks alone ends here, as the length below needs a last character that is not
  // blank.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number written as the whole of a quoted text, or NaN.
double quotedNumber(const std::string& text) {
  const std::string_view body = trimmed(text);
  if (body.empty()) return std::nan("");
  // strtod needs a terminated string, which a view into a longer text does not give. It must also
  // use up the whole copy: "12" gives 12, "12x" gives NaN.
  const std::string copy(body);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() ? value : std::nan("");
}

bool conditionHolds(const SelectionCondition& condition, const SelectionValue& value) {
  // Level text, when there is some, decides a quoted condition by text; the numeric comparison is
  // left for unquoted values and for variables without level text.
  if (condition.textValue && !value.text.empty())
    return ldvRelationHolds(condition.relation, trimmed(value.text), trimmed(condition.valueText));
  const double wanted = condition.textValue ? quotedNumber(condition.valueText) : condition.value;
  // Tested before the relation is applied, since a "not equal" would hold for NaN.
  if (std::isnan(value.number) || std::isnan(wanted)) return false;
  return ldvRelationHolds(condition.relation, value.number, wanted);
}

std::string nameOf(const ResponseRecord* response) {
  if (response == nullptr || response->variable == nullptr) return {};
  return std::string(response->variable->name, static_cast<size_t>(response->variable->nameLength));
}

// Leaves the parameter out of the group, remembering its state for the next group.
void drop(ModelSetup& setup, ParameterRecord& parameter) {
  // A parameter already out is not noted again. So one that was out before the group stays out
  // after the restore, and a correlation between two dropped equations is noted once.
  if (parameter.state == 2) return;
  setup.droppedInGroup.emplace_back(&parameter, parameter.state);
  parameter.state = 2;
}

void dropAll(ModelSetup& setup, const PtrVector& list) {
  for (int32_t k = 0; k < list.count; ++k)
    drop(setup, *static_cast<ParameterRecord*>(list.items[k]));
}

}  // namespace

const SelectionRecord* ldvSelectOutcome(const std::vector<SelectionRecord*>& records,
                                        const SelectionValue& value) {
  for (const SelectionRecord* record : records) {
    // A record without conditions selects nothing.
    if (record == nullptr || record->conditions.empty()) continue;
    bool result = conditionHolds(record->conditions.front(), value);
    for (size_t c = 1; c < record->conditions.size(); ++c) {
      const bool next = conditionHolds(record->conditions[c], value);
      // AND has no precedence over OR: A OR B AND C is read as (A OR B) AND C, so A true with B
      // and C false gives false. Each joiner belongs to the condition before it.
      result = record->conditions[c - 1].joiner == kSelectAnd ? result && next : result || next;
    }
    if (result) return record;
  }
  return nullptr;
}

void ldvRescaleSelectionTallies(SelectionTallies& tallies, int64_t used, double weightSum) {
  // This form also turns away a NaN sum, and it keeps the division from meeting 0.
  if (!(weightSum > 0)) return;
  // With 50 observations used and a weight sum of 200 the factor is 0.25, and a total of 40
  // becomes 10. levelTotals is left unscaled because it is only tested for being above 0.
  const double factor = static_cast<double>(used) / weightSum;
  for (double& total : tallies.outcomeTotals) total *= factor;
  for (std::vector<double>& levels : tallies.outcomeLevelTotals)
    for (double& total : levels) total *= factor;
}

void ldvRestoreDroppedParameters(ModelSetup& setup) {
  // Going backwards undoes the latest change first. With the list cleared, a second call changes
  // nothing.
  for (auto it = setup.droppedInGroup.rbegin(); it != setup.droppedInGroup.rend(); ++it)
    it->first->state = it->second;
  setup.droppedInGroup.clear();
}

// An index outside the equations, such as a negative one, is ignored, so callers can pass a
// response's equationIndex unchecked.
void ldvDropEquation(ModelSetup& setup, int32_t equation) {
  if (equation < 0 || static_cast<size_t>(equation) >= setup.equations.size()) return;
  EquationRecord& record = setup.equations[static_cast<size_t>(equation)];
  dropAll(setup, record.regressionParameters);
  dropAll(setup, record.scaleParameters);
  dropAll(setup, record.limitParameters);
  // A correlation names its first equation in designColumn and its second in equationIndex.
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord& parameter = *setup.parameterAt(k);
    if (parameter.kind == kParamCorrelation &&
        (parameter.designColumn == equation || parameter.equationIndex == equation))
      drop(setup, parameter);
  }
}

int32_t ldvCheckSelectionLevels(ProcedureContext& context, const ModelSetup& setup,
                                const SelectionTallies& tallies,
                                const std::vector<std::string>& levelTexts) {
  for (size_t level = 0; level < tallies.levelTotals.size(); ++level) {
    // Only the first level without observations is reported, since it already ends the group.
    if (tallies.levelTotals[level] > 0) continue;
    const std::string text =
        level < levelTexts.size() ? std::string(trimmed(levelTexts[level])) : std::string();
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgSelectionLevelUnused,
               {nameOf(setup.selectionResponse), text});
    return 1;
  }
  return 0;
}

// Has to run after ldvFitObservedLevels, which writes state 0 to the thresholds of all listed
// levels and would bring back those dropped here.
int32_t ldvCheckSelectedOutcomes(ProcedureContext& context, ModelSetup& setup,
                                 const SelectionTallies& tallies, bool twoStep) {
  for (size_t r = 0; r < setup.selectRecords.size() && r < tallies.outcomeTotals.size(); ++r) {
    if (tallies.outcomeTotals[r] >= kTinyTotal) continue;
    const ResponseRecord* outcome = setup.selectRecords[r]->response;
    ldvMessage(context, twoStep ? kProcError : kProcWarning, kLdvMessageSet,
               kMsgOutcomeNeverSelected, {nameOf(outcome)});
    if (twoStep) {
      ldvMessage(context, kProcError, kLdvMessageSet, kMsgHeckitOneModel);
      return 1;
    }
    if (outcome != nullptr) ldvDropEquation(setup, outcome->equationIndex);
  }
  for (size_t r = 0; r < setup.selectRecords.size() && r < tallies.outcomeLevelTotals.size(); ++r) {
    const std::vector<double>& levels = tallies.outcomeLevelTotals[r];
    ResponseRecord* outcome = setup.selectRecords[r]->response;
    // Passes over outcomes that are not discrete and those the loop above has already dropped as
    // never selected.
    if (levels.empty() || outcome == nullptr || tallies.outcomeTotals[r] < kTinyTotal) continue;
    outcome->usedLevelMap.assign(levels.size(), -1);
    int32_t used = 0;
    // Level totals {3, 0, 1} give the map {0, -1, 1} and used = 2.
    for (size_t level = 0; level < levels.size(); ++level)
      if (levels[level] > 0) outcome->usedLevelMap[level] = used++;
    outcome->usedLevelCount = used;
    const int32_t e = outcome->equationIndex;
    if (used < 2) {
      ldvMessage(context, twoStep ? kProcError : kProcWarning, kLdvMessageSet,
                 kMsgDiscreteFewerThanTwoLevels, {nameOf(outcome)});
      if (twoStep) {
        ldvMessage(context, kProcError, kLdvMessageSet, kMsgHeckitOneModel);
        return 1;
      }
      ldvDropEquation(setup, e);
      continue;
    }
    if (e < 0 || static_cast<size_t>(e) >= setup.equations.size()) continue;
    // With L levels the limits below L - 1 stay (L - 2 when the intercept is the first).
    const EquationRecord& equation = setup.equations[static_cast<size_t>(e)];
    // With 3 levels used this is 2 or 1. It cannot be negative, as used is at least 2 here.
    const int32_t kept = equation.firstLimitEstimated ? used - 1 : used - 2;
    for (int32_t k = kept; k < equation.limitParameters.count; ++k)
      drop(setup, *static_cast<ParameterRecord*>(equation.limitParameters.items[k]));
  }
  return 0;
}

}  // namespace limdep
