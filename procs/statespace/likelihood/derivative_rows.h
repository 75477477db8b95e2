// Which parameters run the filter's derivative recursions in a gradient pass, on either run path:
// with the sensitivity gradient every parameter but those left out (the smoothed-disturbance
// parameters of the main path, the inactive list of the stored path); with the adjoint gradient
// only those the smoothing pass has no score for. Records are swapped after every step only when
// some parameter runs its recursions.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

struct SspDerivativeRowsRequest {
  bool adjoint = false;
  // Sensitivity gradient: the parameters left out (indexes outside the parameters are skipped).
  const int32_t* leftOut = nullptr;
  int32_t leftOutCount = 0;
  // Adjoint gradient: whether parameter j keeps its derivative recursions.
  const void* model = nullptr;
  bool (*keepsRecursions)(const void* model, int32_t j) = nullptr;
};

// Writes one flag per parameter into `flags` (the model state's elementActive, elementCount
// entries) and installs or clears the model state's swap hook. Returns the number of flags set
// to 1.
int32_t sspMarkDerivativeRows(FilterModelState& state, int32_t* flags,
                              const SspDerivativeRowsRequest& request);

}  // namespace ssm
