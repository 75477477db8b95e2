// What the stored-model path's derivative terms write and read besides the run model: the
// packed derivatives of the disturbance and initial covariances, the transition derivative's
// rows (rebuilt by every call), the current disturbance covariance, where the irregular
// items carried as states sit, and the states that carry responses with their loading rows. The run
// driver fills it once per BY group from the run's layout (the derivative arrays and Q of
// SspRunLayout, the irregulars' state indexes of SspLayoutInputs) and from the response-state rows
// of the system builder.
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

struct SspRunDerivTargets {
  int32_t stateDim;
  double* covDeriv;               // dQ, packed of order stateDim
  double* initialDeriv;           // dP*, packed of order stateDim
  SparseRows* transition;         // dT: its row table and entry storage, emptied by every call
  int32_t transitionCapacity;     // entries the storage holds
  const double* disturbanceCov;   // the current Q, packed (the cycles' stationary terms)
  const int32_t* irregularState;  // per IRREG item its state, -1 when not carried as a state
  int32_t irregularCount;
  // The responses whose signal a state carries (lagged responses, or responses in the state
  // form), in response order: each one's state, and per time point its loading rows on the
  // first `loadingWidth` states (time-major: carriedCount rows of loadingWidth per time point).
  // Their rows of dT and dQ follow from the rows they combine. Null: none.
  const int32_t* carriedStates;
  int32_t carriedCount;
  const double* carriedLoadings;
  int32_t loadingWidth;
  int32_t timeCount;
  double* work;  // scratch of at least stateDim doubles
};

}  // namespace ssm
