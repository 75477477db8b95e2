// The starts of sample-selection models: which selection record an observation's selection
// value satisfies, and the pass that starts the selection equation over every observation and
// each outcome equation over the observations its record selects.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/estimation/start_pass.h"
#include "procs/limdep/estimation/starting_values.h"

namespace limdep {
namespace {

// Drops trailing blanks only, so "A  " compares equal to "A" while " A" does not; a text of
// nothing but blanks becomes empty.
std::string trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A text condition fails when the observation has no level text, whatever its relation. A numeric
// one fails on NaN in the same way, so even an inequality cannot select a missing value.
bool conditionHolds(const SelectionCondition& condition, double value, const std::string* text) {
  if (condition.textValue)
    return text != nullptr &&
           ldvRelationHolds(condition.relation, trimmed(*text), trimmed(condition.valueText));
  return !std::isnan(value) && ldvRelationHolds(condition.relation, value, condition.value);
}

}  // namespace

using namespace startpass;

// Folds the conditions strictly left to right, with no precedence of "and" over "or": true or
// false and false is read as (true or false) and false, which is false. A record without
// conditions selects nothing.
bool ldvRecordSelects(const SelectionRecord& record, double value, const std::string* text) {
  bool holds = false;
  int32_t joiner = 0;
  for (size_t i = 0; i < record.conditions.size(); ++i) {
    const bool h = conditionHolds(record.conditions[i], value, text);
    holds = i == 0 ? h : joiner == kSelectOr ? (holds || h) : (holds && h);
    // A condition's joiner links it to the next one, so it is kept for the following pass and the
    // last one is never used.
    joiner = record.conditions[i].joiner;
  }
  return holds;
}

// One pass over the rows gathers all sums, then the starts are computed from them. Returns 0
// without touching the result when the selection response has no equation, and 1 when the total
// weight is not usable.
int32_t ldvSelectionStartingValues(ProcedureContext& context, ModelSetup& setup,
                                   const StartRows& rows, StartResult& result) {
  const ResponseRecord* selection = setup.selectionResponse;
  EquationRecord* selectionEquation = equationOf(setup, selection);
  if (selectionEquation == nullptr) return 0;
  const size_t responses = setup.responses.size();
  const size_t rs = responseIndex(setup, selection);
  const size_t records = setup.selectRecords.size();
  const int32_t P = rows.layout->designCount;
  const bool outcomes = !context.twoStep;
  Moments selectionMoments(P, 1);
  // Left empty for a two-step fit, which also turns off the loop that starts the outcome
  // equations; outcome means and deviations are still computed.
  std::vector<Moments> outcomeMoments(outcomes ? records : 0, Moments(P, 1));
  std::vector<double> outcomeTotals(records, 0.0);
  std::vector<ResponseSums> outcomeSums(records), sums(responses);
  RowReader reader(rows);
  double total = 0;
  for (int64_t i = 0; i < rows.count; ++i) {
    reader.read(i);
    const double w = reader.weight(true);
    // The selection value: a discrete variable's level as a number (its code when the level is
    // not a number), which its conditions also see as the level's text.
    const std::string* text = nullptr;
    double s;
    if (selection->kind == kResponseDiscrete) {
      const int32_t level = reader.level(rs);
      s = level;
      if (rows.levelTexts != nullptr && rs < rows.levelTexts->size() && level >= 0 &&
          static_cast<size_t>(level) < (*rows.levelTexts)[rs].size()) {
        text = &(*rows.levelTexts)[rs][static_cast<size_t>(level)];
        char* end = nullptr;
        const double number = std::strtod(text->c_str(), &end);
        // The number replaces the code only if nothing but blanks follows it: "2 " gives 2, while
        // "2a" keeps the level code. Empty text is excluded because strtod would leave no
        // remainder and return 0.
        if (!text->empty() && end != nullptr && trimmed(end).empty()) s = number;
      }
    } else {
      s = reader.value(*selection, rs);
      sums[rs].add(s, w);
      countCensored(*selection, reader.level(rs), w, rs, result);
    }
    selectionMoments.add(reader.row, &s, w);
    total += w;
    // The first satisfied record that has a response takes the observation and ends the search, so
    // record order matters when conditions overlap and no row counts for two outcomes.
    for (size_t k = 0; k < records; ++k) {
      const SelectionRecord& record = *setup.selectRecords[k];
      if (record.response == nullptr || !ldvRecordSelects(record, s, text)) continue;
      const size_t ro = responseIndex(setup, record.response);
      const double y = reader.value(*record.response, ro);
      // Weight is totalled for discrete outcomes too, since their equations' starts need it; only
      // continuous ones add to the sums for a mean and deviation.
      outcomeTotals[k] += w;
      if (continuousType(*record.response)) {
        outcomeSums[k].add(y, w);
        countCensored(*record.response, reader.level(ro), w, ro, result);
      }
      if (outcomes) outcomeMoments[k].add(reader.row, &y, w);
      break;
    }
  }
  if (!totalUsable(context, total)) return 1;
  result.observationCount = total;
  for (size_t k = 0; k < records; ++k) {
    const ResponseRecord* outcome = setup.selectRecords[k]->response;
    if (outcome == nullptr || !continuousType(*outcome)) continue;
    const size_t ro = responseIndex(setup, outcome);
    if (ro >= responses || outcomeTotals[k] < kStartTiny) continue;  // stays missing
    meanAndDeviation(outcomeSums[k].sum, outcomeSums[k].squares, outcomeTotals[k], result.means[ro],
                     result.stdDevs[ro]);
  }
  if (continuousType(*selection))
    meanAndDeviation(sums[rs].sum, sums[rs].squares, total, result.means[rs], result.stdDevs[rs]);
  // Slot 0 belongs to the selection equation and slot k + 1 to record k, so a record whose
  // equation is not started still keeps its place.
  result.summaries.resize(records + 1);
  equationStart(context, *selectionEquation, selectionMoments, 0, total, result.summaries[0],
                result.droppedRegressorCount);
  for (size_t k = 0; k < outcomeMoments.size(); ++k) {
    EquationRecord* equation = equationOf(setup, setup.selectRecords[k]->response);
    if (equation == nullptr) continue;
    // The total passed is the weight this record selected, not the whole sample's, to match the
    // rows in its moments.
    equationStart(context, *equation, outcomeMoments[k], 0, outcomeTotals[k],
                  result.summaries[k + 1], result.droppedRegressorCount);
  }
  return 0;
}

}  // namespace limdep
