// The derivative records of a gradient pass, as both run paths set them up and clear them:
// 2p + 2 records in two halves (the current time step's, then the previous one's) over the
// model state's p parameters.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// The sizes of one record: the state, the diffuse vector, and the largest number of
// observation values at one time point (the rows of dK and dE).
struct SspDerivativeRecordShape {
  int64_t stateDim = 0;
  int64_t diffuseCount = 0;
  int64_t seriesCapacity = 1;
};

// Points the model state's halves at `records` and makes every parameter active. The diffuse
// cross products (dS, ds and, with the second augmentation, dS2) belong to the pass, not to a
// time step: the previous half shares the current half's.
void sspPairDerivativeRecords(FilterModelState& state, ElementFilterRecord* records,
                              bool secondAugmentation);

// At the start of a gradient pass: every record of both halves and the gradient accumulators
// set to zero (the gradient work array is the filter's scratch and stays as it is).
void sspClearDerivativeRecords(FilterModelState& state, const SspDerivativeRecordShape& shape);

}  // namespace ssm
