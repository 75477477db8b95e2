// The adjoint gradient of the stored-model objective: one filter pass and one smoothing pass
// give the objective and its gradient. The smoothing step (the terms both run paths share,
// likelihood/adjoint_step) turns each time point's smoother quantities into scores:
// 1/2 (u^2 - D) dH per response value for an observation-noise variance,
// (u a - (V z + C x) / H) . dz for a loading row, and for the disturbance and initial
// covariances the sums of r r' - N, traced once per parameter after the pass by the covariance
// families (per step only for terms that change with the step). Parameters none of these forms
// reaches keep the filter's derivative recursions in the same filter pass.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "statespace/filter_records.h"

namespace ssm {

// The objective and its gradient (parmCount values) at the current parameters. 0, or the
// failing step's status with *value the missing value (the gradient then incomplete).
int32_t sspObjectiveAdjointB(SspRunModel& run, double* value, double* gradient);

}  // namespace ssm
