// What the stored-model path's derivative terms write and read besides the run model: the
// packed derivatives of the disturbance and initial covariances, the transition derivative's
// rows (rebuilt by every call), the current disturbance covariance, and where the irregular
// items carried as states sit. The run driver fills it once per BY group from the run's layout
// (the derivative arrays and Q of SspRunLayout, the irregulars' state indexes of
// SspLayoutInputs).
#pragma once

#include <cstdint>

struct SparseRows;

namespace ssm {

struct SspRunDerivTargets {
  int32_t stateDim;
  double* covDeriv;        // dQ, packed of order stateDim
  double* initialDeriv;    // dP*, packed of order stateDim
  SparseRows* transition;  // dT: its row table and entry storage, emptied by every call
  int32_t transitionCapacity;     // entries the storage holds
  const double* disturbanceCov;   // the current Q, packed (the cycles' stationary terms)
  const int32_t* irregularState;  // per IRREG item its state, -1 when not carried as a state
  int32_t irregularCount;
};

}  // namespace ssm
