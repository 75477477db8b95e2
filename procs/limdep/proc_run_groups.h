// The observations of one BY group read into memory: the group's levelization (with BY
// variables), every observation evaluated into its design row and values, checked, and the kept
// ones stored as fixed-size rows.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/byread_rows.h"
#include "procs/limdep/proc_run_design.h"

namespace limdep {

struct GroupRows {
  int64_t first = 0, count = 0;  // the group's rows of the input data set
  bool ownLevels = false;        // BY groups: the group is levelized on its own
};

struct GroupReading {
  ObservationRowLayout layout;
  GroupTotals totals;
  int64_t read = 0;          // observations of the group
  std::vector<double> rows;  // the kept rows, layout.rowSize bytes each
  int64_t kept() const { return totals.kept; }
};

// Reads one group. 0, or 1 after a message when the group cannot be analysed (its sums, or
// fewer kept observations than `parameterCount`).
int32_t ldvReadByGroup(ProcedureContext& context, StepDesign& step, ModelSetup& setup,
                       const GroupRows& group, int32_t parameterCount, GroupReading& out);

}  // namespace limdep
