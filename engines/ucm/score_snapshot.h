// What a fitted UCM needs to forecast later without its data: the final-state record (the
// filter's state at the last data point with its covariance and, while the diffuse part is
// not resolved, the augmentation) and the scoring snapshot around it (copies of the series
// transforms, the inputs' delay and differencing, the raw input values that differencing
// future input values needs, and the components in their pinned record).
#pragma once

#include <cstdint>

#include "engines/ucm/state_space_build.h"
#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// The filter's state after the last data point (the updated state x(n|n), not yet moved by
// the transition). The state block holds, in order: x (a), its packed covariance (a(a+1)/2),
// and when b > 0 the a-by-b augmentation, the b augmented coefficients, their packed
// covariance, the a-by-b cross matrix and the b-by-b projection of the unresolved diffuse part
// (zero when the diffuse part was resolved inside the data).
struct UcmScoreState {
  const uv_ucm* description;
  int32_t diffuseCount;  // augmented columns still unresolved at the end (0 after the collapse)
  int32_t diffuseFlag;   // 1 when the diffuse part was not resolved inside the data
  int32_t a;
  int32_t b;
  int32_t observations;  // the observations the filter used
  int32_t timePoints;    // the span's time points: the model time of the first forecast
  int32_t c;             // doubles of the state block
  double* stateBlock;
};

struct UcmScoreSnapshot {
  UcmScoreState state;
  const UcmScoreComponents* components;  // the fitted description's components, pinned
  UcmScoreTransform* transforms;         // the dependent's, then each input's
  UcmXDif* differencing;                 // per input, with its own lag list
  int32_t inputCount;
  double** tails;  // per input: its last delay + sum(lags) raw values, or null
  int32_t* tailLengths;
};

// Doubles of the state block for a state of a elements and b augmented columns.
int64_t ucmScoreStateSize(int32_t a, int32_t b);

// Builds the final-state record for the values of `description` over the span's data (its
// lead is not run). Returns 0, kUcmNoMemory, a build status or the filter's status.
int32_t ucmNewScoreWork(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                        UcmScoreState* out);

// The raw series the snapshot copies its input tails from: per input n raw values (before any
// transform, differencing or delay) and the series index one past the span's last data point.
struct UcmRawInputs {
  int32_t count;
  const double* const* values;
  int64_t n;
  int64_t spanEnd;
};

// The scoring snapshot of `description` fitted over `span`. Returns 0, kUcmNoMemory, or the
// status of the final-state record.
int32_t ucmGetComponentOutputs(const UcmDescription& description, const UcmSpan& span,
                               const UcmRawInputs& inputs, HostPool* pool, UcmScoreSnapshot** out);
