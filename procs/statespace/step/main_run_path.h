// The main run path of the state space procedure: BY group by BY group, the data are loaded,
// the program runs per observation, the model is bound to the filter, and the parameters are
// estimated by maximum likelihood (or the model is evaluated at fixed values); then the output
// stages run. Each group runs under its own recovery point: a host error or a failed stage ends
// that group only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/estimation/parameter_input.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/by_group_starts.h"
#include "procs/statespace/step/front_end.h"

namespace ssm {

// The estimation and evaluation stages the driver calls per group, as a record so that a run
// can be driven with other stages (the likelihood's own are the defaults).
struct SspRunStages {
  int32_t (*engineSetup)(SspContext& context) = nullptr;
  int32_t (*optimize)(SspContext& context) = nullptr;
  int32_t (*evalAtFixedParms)(SspContext& context, double* value) = nullptr;
  int32_t (*prepareLikelihood)(SspContext& context, int32_t outputPass) = nullptr;
  int32_t (*systemAtTime)(int32_t t, double gap, int32_t initial, int32_t withTranspose,
                          SspContext& model) = nullptr;
  int32_t (*smoothingPass)(SspContext& context) = nullptr;  // the Diagnostics group's pass
};

SspRunStages sspDefaultRunStages();

// Runs every BY group. 0 after the last group; a failed group is reported by its messages only.
// Nonzero: the stageStatus of the group after which the BY-group pool could not be emptied, or
// 3000 when the BY groups cannot be formed.
int32_t sspRunPathA(SspContext& context, const SspAssemblySteps& steps);
int32_t sspRunPathWith(SspContext& context, const SspAssemblySteps& steps,
                       const SspRunStages& stages);

}  // namespace ssm
