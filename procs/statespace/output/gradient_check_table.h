// The gradient check table (GRADCHECK$): for each parameter that both the forward and the
// central difference check of a fit examined, the analytic gradient component, the two
// differences and their absolute deviations from it.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/optimization/gradient_check.h"

namespace ssm {

// The two checks at the starting values (mode 1) or at the solution (mode 0).
enum SspGradCheckPoint : int32_t { kSspCheckAtSolution = 0, kSspCheckAtStart = 1 };

// One row of the table.
struct SspGradCheckRow {
  int32_t index;
  double analytic;  // from the central check
  double forward;
  double central;
};

// The rows for n parameters: for each parameter index j in order, the first forward entry and
// the first central entry with index j (no row when either check lacks it). Entries whose count
// or indexes fall outside n are ignored.
std::vector<SspGradCheckRow> sspGradCheckRows(const SspGradCheckResult& forward,
                                              const SspGradCheckResult& central, int32_t n);

// What the table reads of a fit: its four checks (by SspGradCheckSlot) over its n parameters.
struct SspGradCheckView {
  SspGradCheckResult checks[4];
  int32_t parmCount = 0;
};

// The checks a fit kept in their own storage.
SspGradCheckView sspGradCheckViewOf(const SspGradCheckSet& checks);

// GradCheck for the point `mode`, or a note when either check is empty, and a note when no row
// came out. Nothing under the no-print option.
void sspTabGradCheck(SspContext& context, const SspGradCheckView& view, int32_t mode);

}  // namespace ssm
