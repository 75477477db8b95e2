// Sample-selection models while a BY group is read: which outcome equation the selection value
// of an observation selects, the weighted counts of the selection levels and of each selected
// outcome, and the checks at the end of the checking pass (a selection level without
// observations ends the group; an outcome never selected is dropped, or ends a two-step group).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// The selection variable's value for one observation: its number (NaN when it has none, as for
// a character variable) and its formatted level text (empty for a variable that is not CLASS).
struct SelectionValue {
  double number = 0;
  std::string_view text;
};

// The first record whose conditions, joined left to right by AND and OR, hold for the value;
// null when none holds. A quoted condition value is compared with the level text (or, for a
// variable without one, with the number when the quoted text is a number); a missing number
// satisfies no numeric condition.
const SelectionRecord* ldvSelectOutcome(const std::vector<SelectionRecord*>& records,
                                        const SelectionValue& value);

// Weighted (weight times frequency) counts of the kept observations of a group.
struct SelectionTallies {
  std::vector<double> levelTotals;    // per level of the selection response
  std::vector<double> outcomeTotals;  // per SELECT record: observations it selects
  // Per SELECT record with a discrete outcome: the selected observations by outcome level.
  std::vector<std::vector<double>> outcomeLevelTotals;
  void reset(size_t levels, size_t records) {
    levelTotals.assign(levels, 0.0);
    outcomeTotals.assign(records, 0.0);
    outcomeLevelTotals.assign(records, {});
  }
};

// A normalised WEIGHT: the selected totals and outcome level counts scaled by used / weightSum,
// so that they count observations.
void ldvRescaleSelectionTallies(SelectionTallies& tallies, int64_t used, double weightSum);

// Every parameter of equation `equation` leaves the group's model (state 2): its regression,
// scale and limit parameters and the correlations that involve it. Their states are kept in
// setup.droppedInGroup, and ldvRestoreDroppedParameters gives them back for the next group.
void ldvDropEquation(ModelSetup& setup, int32_t equation);
void ldvRestoreDroppedParameters(ModelSetup& setup);

// The checks after the checking pass. A selection level (texts in level order) without
// observations gives 2082 and the group fails (1). An outcome never selected gives 2056; in the
// two-step estimator the group then fails with 2200, otherwise the outcome's equation is dropped.
// A discrete outcome keeps the levels it was seen with (its used level map); with fewer than two
// it is dropped the same way (after 2018), with fewer than named its surplus limits leave.
int32_t ldvCheckSelectionLevels(ProcedureContext& context, const ModelSetup& setup,
                                const SelectionTallies& tallies,
                                const std::vector<std::string>& levelTexts);
int32_t ldvCheckSelectedOutcomes(ProcedureContext& context, ModelSetup& setup,
                                 const SelectionTallies& tallies, bool twoStep);

}  // namespace limdep
