// The records through which a stored-model or scoring run hands its model to the diffuse
// filter, made once per run from the parse pool: the data record, the system record with its
// operation table and, when the model has parameters, the model state of gradient runs with its
// per-parameter arrays and block table (the parameter is the block index), and the run record.
// The callbacks are the engine's to fill.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "statespace/filter_records.h"

namespace ssm {

// What the run model's filter system points to beside the filter's own system record.
struct SspRunFilterSystem {
  FilterSystem system;
  StateSpaceSystemOps systemOps;
  FilterModelState* modelState;  // null without parameters
  StateBlockOps blockOps;
  double* parmWork[2];    // two arrays of T doubles
  int32_t* elementFlags;  // the model state's active flags and kinds, T each, writable
};

// 0, or -1 when the parse pool refuses memory. Uses the model part's stateDim (a),
// augmentedDim (b) and parmCount (T). The model part's filterSystem is the `system` member.
int32_t sspInitRunModel(SspRunModel& run);

}  // namespace ssm
