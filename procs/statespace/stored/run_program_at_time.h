// The per-time program evaluation of the stored-model path: when the model's terms are program
// values that move with the parameters, the program runs again over the BY group's data rows
// before a filter or smoother pass, and the values the parameters can move are copied into the
// observation side the element evaluation laid out: the COMP coefficients of blocks with state
// elements, the TREND loadings given by symbols and the observation variances. The responses
// carried in the state start at their first observed value.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_layout.h"

namespace ssm {

// Evaluation depths: run the program at every time point, only at the first one, or not at all
// (the terms do not move with the parameters).
inline constexpr int32_t kSspDepthEveryTime = 0, kSspDepthFirstTime = 1, kSspDepthNone = 2;

// What the evaluation needs besides the run model: the depth of each mode (0: the final filter
// pass, the smoothing run and the per-time output; 1: estimation and the driver), the layout's
// irregular records, the layout's initial state mean (where the responses carried in the state
// start), whether a pass goes on after a run that asked for a new missing-value check, and the
// step whose log gets the note on a missing model value (none when null). The model part's
// groupCounters[0] is the BY group's missing-value counter and groupCounters[1] the flag of its
// missing-value check; both are cleared at the start of every group.
struct SspProgramAtTimeSetup {
  int32_t depth[2] = {kSspDepthEveryTime, kSspDepthEveryTime};
  const SspLayoutInputs* layout = nullptr;
  double* initialState = nullptr;
  int32_t goOnAfterCheck = 0;
  SspContext* context = nullptr;
};

// Statuses besides 0 and a program run's own nonzero status.
inline constexpr int32_t kSspAtTimeStopped = 1;            // a model value is missing, or the
                                                           // program asked to stop
inline constexpr int32_t kSspAtTimeNegativeVariance = -1;  // a row's summed variance below 0

// Rewrites the observation side of run.observations for the given mode (0 or 1). The rows of
// the time points before a failure stay written.
int32_t sspEvalProgramAtTime(SspRunModel& run, int32_t mode, const SspProgramAtTimeSetup& setup);

}  // namespace ssm
