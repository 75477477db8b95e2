// The derivative table through which the shared gradient filter pulls a stored-model run's
// system derivatives: the block index is the parameter index (named parameters first, then the
// built-in ones). Before each parameter's propagation the set-time slot fills the one shared
// set of derivatives (dT, dQ, and at the first time point dP*) for that parameter at the time
// point and spacing; the product slots form dT x, dT P T', T P dT' and add dQ (and dC). The
// pass-start hook clears every parameter's derivative filter record and starts it at dP*.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_deriv_targets.h"
#include "procs/statespace/stored/run_obs_deriv_hook.h"
#include "procs/statespace/stored/run_system_ops.h"
#include "statespace/filter_records.h"

struct HostPool;

namespace ssm {

struct SspRunBlockOpsContext {
  SspRunSystemOpsContext* system = nullptr;  // the run, the builder's T and the spacings
  SspRunDerivTargets* targets = nullptr;     // dQ, dP*, dT: one set, refilled per parameter
  // dC (stateDim x augmented columns) when the cross block has derivatives; null without.
  double* crossDeriv = nullptr;
  int32_t augmentedCount = 0;
  // The largest number of values of a time point (the records' dK and dE rows).
  int32_t seriesCapacity = 1;
  // Only the built-in parameters whose model-state flag is 1 get their derivatives (the
  // inactive ones are left out of the pass).
  int32_t selectActive = 0;
  // The first failure of a derivative call in the pass (the slots cannot stop it).
  int32_t status = 0;
  // The observation-variance derivative rows, rewound at the start of every pass; null without.
  SspObsDerivHook obsDerivs;
};

// Fills slots 0 to 8 of `ops`: slot 7 stays empty, slot 8 only with a cross derivative.
void sspFillRunBlockOps(StateBlockOps& ops, SspRunBlockOpsContext& context);

// The model state's pass-start hook of a stored-model run (its element table's context is an
// SspRunBlockOpsContext): every derivative record of both halves cleared, the accumulators
// cleared, each parameter's record started at its derivative of P*, and the observation-variance
// derivative rows pointed back at the first time point.
void sspCbResetDerivRecordsB(FilterModelState* state);

// The derivative records of a gradient pass over the model state's elementCount parameters
// (2P + 2 from `pool`, the previous half sharing the current half's diffuse cross products),
// every parameter active, and the hooks of the shared gradient filter with the pass-start hook
// above. 0, or the records' allocation status (the model state is left without records).
int32_t sspSetUpDerivRecordsB(FilterModelState& state, HostPool* pool,
                              const SspRunBlockOpsContext& context, int32_t secondAugmentation);

}  // namespace ssm
