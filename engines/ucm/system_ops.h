// The callback tables through which the diffuse filter, its smoother and its gradient filter
// pull a UCM's system: transition products through the sparse rows (or the pair lists when
// the pattern is fixed), the disturbance covariance, the block-season and dependent-lag time
// step, the dependent value as an observed state, and the per-parameter derivative products.
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// Fills the work model's filter system and its tables (context: the work model).
void ucmInstallSystemOps(WorkModel& model);

// Room for the derivative pair lists and the dQ entry lists of a system whose patterns do not
// change with time (no room is taken otherwise; none for pair lists when no parameter moves T).
// Returns 0 or kUcmNoMemory.
int32_t ucmAllocDerivativePairs(WorkModel& model, HostPool* pool);

// Lists the pairs of every parameter's derivative products from the current dT and T, with
// their values, and the entries of its dQ that are not zero, for the gradient pass about to run
// (none of them may change until the lists are retired); a pair list that does not fit its room
// is left out (that parameter's products walk the rows). ucmEndDerivativePairs retires the lists
// when the pass is over.
void ucmListDerivativePairs(WorkModel& model);
void ucmEndDerivativePairs(WorkModel& model);

// The loading z of the component part at time t (dependent-lag form).
const double* ucmSignalLoadingAt(const WorkModel& model, int32_t t);

// out[i] = sqrt(Q(i, i)) in[i] where Q(i, i) > 0, else 0 (ordinary form); returns 0.
int32_t ucmScaleByDisturbanceSd(const WorkModel& model, const double* in, double* out);
// out = the component states of in, then the dependent value z in, then zeros.
int32_t ucmDepLagSignal(const WorkModel& model, const double* in, double* out);
