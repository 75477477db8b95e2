// The system table through which the shared diffuse filter pulls a stored-model run's system:
// at every time point the set-time slot runs the program for the time point's data row (when
// the model's values move with the data) and rebuilds the time-varying parts of the system for
// the spacing to the next time point, failing the pass when the program left a value the filter
// reads missing (sspBuiltSystemFinite) and telling the step which; the product slots form T x,
// T P T', T' N T and T' x from the sparse rows of T and T' (their pair lists when the layout
// made them) and add Q.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_build_system.h"
#include "statespace/filter_records.h"

namespace ssm {

struct SspContext;

// The table's context: what the slots read, and what they leave for the caller of the pass.
struct SspRunSystemOpsContext {
  SspRunModel* run = nullptr;
  SspSystemBuilder* builder = nullptr;
  // Per time point the gap before it (the time pattern's gap table: point t + 1 holds the gap
  // of the transition from time point t); null: equally spaced points, every gap is 1.
  const double* spacings = nullptr;
  int32_t spacingCount = 0;
  // The program runs for each time point's data row before its system is built.
  int32_t programPerTime = 0;
  // The step whose log is told which value the program left missing (none when null).
  SspContext* step = nullptr;
  // Written by the slots: the first failure of a set-time call in the pass (the filter's
  // set-time slot cannot stop it; the caller clears it before a pass and reads it after) and
  // the time index of the last set-time call.
  int32_t status = 0;
  int32_t currentTime = -1;
};

// Fills slots 0 to 8 of `ops` for the run (slot 9 is left alone); the context must outlive the
// passes.
void sspFillRunSystemOps(StateSpaceSystemOps& ops, SspRunSystemOpsContext& context);

// The gap of the transition from time point t: `sspGapBeforePoint` of point t + 1.
double sspRunSpacingAfter(const SspRunSystemOpsContext& context, int32_t t);

}  // namespace ssm
