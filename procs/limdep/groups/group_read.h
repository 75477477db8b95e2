// The observations of one BY group read into memory: the group's levelization (with BY
// variables), every observation evaluated into its design row and values, checked, and the kept
// ones stored as fixed-size rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/groups/stored_rows.h"
#include "procs/limdep/groups/read_selection.h"
#include "procs/limdep/groups/group_pools.h"
#include "procs/limdep/levelization/step_design.h"

namespace limdep {

struct GroupRows {
  int64_t first = 0, count = 0;  // the group's rows of the input data set
  bool ownLevels = false;        // BY groups: the group is levelized on its own
  // The group's pools (null: the heap for the rows, the step's pool for the levels): the stored
  // rows in the named pool, the group's design copy and level lists in the anonymous one.
  HostPool* rowPool = nullptr;
  HostPool* designPool = nullptr;
};

struct GroupReading {
  ObservationRowLayout layout;
  GroupTotals totals;
  int64_t read = 0;   // observations of the group
  LdvRowBuffer rows;  // the kept rows, layout.rowSize bytes each
  // The observations left out, by their number in the group (from 1), in reading order.
  std::vector<int64_t> droppedObservations;
  SelectionTallies selection;  // sample-selection models: the weighted counts of the group
  // Sample-selection models: per kept row, the SELECT record its selection value satisfies (its
  // index in the step's records; -1 for none).
  std::vector<int32_t> selectedRecords;
  int64_t kept() const { return totals.kept; }
};

// Points the regression and heteroscedasticity parameters named from `named` at the group's
// design: a column is found by its levels' texts (state 2 when the group lacks it), and with an
// intercept the last column of a classification effect is its reference (state 1).
void ldvMapGroupParameters(const DesignRowSpec& named, const DesignRowSpec& group,
                           ModelSetup& setup);

// The parameters free in the group (state 0).
int32_t ldvFreeParameterCount(const ModelSetup& setup);

// The evaluation of the data source's current observation into one row of the group's layout:
// the model program's values and levels, the design row, the response and limit values, the
// checks (messages only when `report`) and the level codes. The group's read and the passes that
// read the data set again share it.
class GroupObservationEvaluator {
 public:
  GroupObservationEvaluator(ProcedureContext& context, StepDesign& step, ModelSetup& setup,
                            const ObservationRowLayout& layout, bool report);
  // Fills `row` (layout.rowSize bytes); gives the exclusion flags, 0 when the observation takes
  // part. The frequency, weight and selected outcome stay readable until the next call.
  uint32_t evaluate(double* row);
  double frequency() const { return frequency_; }
  double weight() const { return weight_; }
  const SelectionRecord* selected() const { return selected_; }
  // The observation's level of CLASS variable `classIndex` (-1: none).
  int32_t level(int32_t classIndex) const;
  // The evaluation as the data-set walk's evaluator.
  ObservationEvaluator evaluator();
  // The checks' counts so far (the censored values moved onto their limits).
  const ObservationChecks& checks() const { return checks_; }

 private:
  StepDesign& step_;
  ModelSetup& setup_;
  const ObservationRowLayout& layout_;
  ObservationChecks checks_;
  std::vector<double> responses_, values_;
  std::vector<int32_t> levels_;
  std::vector<uint8_t> unobserved_, skipValues_;
  bool selection_ = false;
  size_t selectionIndex_ = 0;
  int32_t selectionClass_ = -1;
  double frequency_ = 1, weight_ = 1;
  const SelectionRecord* selected_ = nullptr;
};

// Puts the step's levelization back on the step's pool and design when a BY group ends, before
// the group's pools (which held the group's levels) go.
class GroupLevelScope {
 public:
  explicit GroupLevelScope(StepDesign& step) : step_(step) {}
  ~GroupLevelScope();
  GroupLevelScope(const GroupLevelScope&) = delete;
  GroupLevelScope& operator=(const GroupLevelScope&) = delete;

 private:
  StepDesign& step_;
};

// Reads one group. 0, or 1 after a message when the group cannot be analysed (its sums, fewer
// kept observations than `parameterCount`, or a discrete response whose kept observations show
// fewer than two levels). Each discrete response is fitted over the levels its kept observations
// show (ldvFitObservedLevels).
int32_t ldvReadByGroup(ProcedureContext& context, StepDesign& step, ModelSetup& setup,
                       const GroupRows& group, int32_t parameterCount, GroupReading& out);

// Per response (set-up order): the formatted texts of a discrete response's levels by level
// code in the current design (empty for the other responses).
std::vector<std::vector<std::string>> ldvResponseLevelTexts(const StepDesign& step,
                                                            const ModelSetup& setup);

}  // namespace limdep
