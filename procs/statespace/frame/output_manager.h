// The output manager of a state space step.
#pragma once

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The output manager of the step: the output root the host gives, the manager object made in it
// and a back pointer to the context.
struct SspOutputManager {
  void* root;
  void* manager;
  SspContext* context;
};

}  // namespace ssm
