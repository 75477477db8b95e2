// The scoring store (OUTSTORE$=) of a fit made on the main path. The store keeps the model as
// the stored-model run holds it, so the fitted model is copied into a run model once (the
// model record is written then), and after every BY group the main path fitted, the run model
// takes the group's data and the main path's estimates, is evaluated there and filtered from
// its initial conditions to the start of the stored window; the group's record keeps those
// estimates, that filter state and the window.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_driver.h"

namespace ssm {

// The run model and its stages for the store of one step.
struct SspFittedStore {
  SspRunDriver driver;
  SspRunDriverStages stages = sspDefaultDriverStages();
  // The run model's objects are released with the record.
  SspFittedStore() = default;
  SspFittedStore(const SspFittedStore&) = delete;
  SspFittedStore& operator=(const SspFittedStore&) = delete;
  ~SspFittedStore();
};

// Whether the main path's fit writes a scoring store: VXCMP$ with an open OUTSTORE$= store, on
// a step that is not a scoring run (INSTORE$=, the stored-model path, which writes no store).
// A step without VXCMP$ writes none.
bool sspWritesFittedStore(const SspContext& context);

// The run objects, the program, the run model and the store's model record, before the first
// group: 0, or the set-up's status (1016, -1) after its message.
int32_t sspOpenFittedStore(SspContext& context, SspFittedStore& store);

// The store's record of the group the main path has just fitted, from the main path's
// parameter values; a failure fails the group with its message and status.
void sspStoreFittedGroup(SspContext& context, SspFittedStore& store);

// The end of every group for the store's run model: false when its pool cannot be emptied.
bool sspEndFittedGroup(SspFittedStore& store);

}  // namespace ssm
