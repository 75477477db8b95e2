// The parameter estimates of a stored-model BY group: the covariance of the estimates from the
// generalized inverse of the Hessian the optimizer run left, then NamedParameterEstimates and
// ParameterEstimates and the parameter data set, by the main path's writers. The run's
// parameters are the context's, in the same order (the run model is copied from its
// declarations): the writers read the context's estimation records pointed at the run's.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The covariance of the estimates, formed in the estimates record's storage (the tables that
// follow and the parameter data set read it there): without a Hessian every entry is missing.
// Null when the record has no room for it.
double* sspRunCovariance(SspRunModel& run);

// The two parameter tables (output/parameter_tables) at the run's estimates, with the VARMA
// blocks of the run model rebuilt at them for the system listing; nothing under the no-print
// option or when the run's parameters are not the context's.
int32_t sspWriteRunParameterTables(SspContext& context, SspRunModel& run);

// The parameter data set (output/dataset_outputs) from the run's estimates and covariance.
int32_t sspFillRunParmOut(SspContext& context, SspRunModel& run);

}  // namespace ssm
