// The callback tables through which the diffuse filter, its smoother and its gradient filter
// pull a UCM's system: transition products through the sparse rows (or the pair lists when
// the pattern is fixed), the disturbance covariance, the block-season and dependent-lag time
// step, the dependent value as an observed state, and the per-parameter derivative products.
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"

// Fills the work model's filter system and its tables (context: the work model).
void ucmInstallSystemOps(WorkModel& model);

// The loading z of the component part at time t (dependent-lag form).
const double* ucmSignalLoadingAt(const WorkModel& model, int32_t t);

// out[i] = sqrt(Q(i, i)) in[i] where Q(i, i) > 0, else 0 (ordinary form); returns 0.
int32_t ucmScaleByDisturbanceSd(const WorkModel& model, const double* in, double* out);
// out = the component states of in, then the dependent value z in, then zeros.
int32_t ucmDepLagSignal(const WorkModel& model, const double* in, double* out);
