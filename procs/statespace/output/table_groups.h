// The four output groups of a BY group of the state space procedure (data description,
// estimation, diagnostics, results): the run drivers open one before a stage and close it after.
// At most one group and one subgroup are open at a time.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Group kinds and the slot each one uses; Diagnostics and Results share one slot.
enum SspOutputGroupKind : int32_t {
  kSspGroupData = 0,
  kSspGroupEstimates = 1,
  kSspGroupDiagnostics = 2,
  kSspGroupResults = 3,
};
enum SspOutputSlot : int32_t {
  kSspSlotData = 0,
  kSspSlotEstimates = 1,
  kSspSlotDiagnosticsResults = 2,
  kSspSlotSubgroup = 3,
};

// Closes every open group and the subgroup; then, when `close` is 0 and `kind` is 0 to 3, opens
// the group of that kind. Nothing happens when the step has no output manager.
void sspOutputGroup(SspContext& context, int32_t kind, int32_t close);

// Closes an open subgroup and opens the subgroup `name` (a variable or component name) under
// the open group. Nothing happens when the step has no output manager.
void sspOutputSubgroup(SspContext& context, const std::string& name);
// Closes the open subgroup, if any.
void sspCloseSubgroup(SspContext& context);

}  // namespace ssm
