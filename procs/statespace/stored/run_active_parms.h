// Which parameters' derivative filters run in the gradient passes of a stored-model BY group.
// With the sensitivity gradient every parameter runs except those of the run's inactive list
// (the estimation leaves them out; the list is ignored when the request says so). With the
// adjoint gradient only the parameters whose system derivatives vary over time run forward
// derivative filters (a named parameter that reaches the transition or a response element, a
// built-in one whose derivative switch is on); the adjoint sums cover the rest. The marking is
// the shared rule (likelihood/derivative_rows.h) over the run model's parameter records.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "statespace/filter_records.h"

namespace ssm {

struct SspActiveParmsRequest {
  int32_t adjoint = 0;         // the adjoint gradient is used
  int32_t ignoreInactive = 0;  // keep the inactive list's parameters running all the same
};

// Writes one flag per parameter into `flags` (the model state's elementActive, elementCount
// entries) and installs or clears the model state's swap hook. Indices of the inactive list
// outside the parameters are skipped. Returns the number of flags set to 1.
// Whether parameter j's system derivatives change with time, so that it keeps its derivative
// recursions in every adjoint gradient pass.
bool sspParmVariesOverTimeB(const SspModelPart& model, int32_t j);

int32_t sspSetActiveParmsB(const SspModelPart& model, FilterModelState& state, int32_t* flags,
                           const SspActiveParmsRequest& request);

}  // namespace ssm
