// The objective of a stored-model BY group's estimation, half the profile deviance of the
// diffuse filter (minus the log likelihood without its constant), and its gradient from the
// filter's derivative recursions, with the parameters of full or diagonal STATE covariances
// served instead by one smoothing pass (the trace of their covariance derivative against the
// summed r r' - N). Everything reads the run model and the objective record it points to
// (run_objective_state.h); the filter records are the run model's.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_objective_state.h"
#include "statespace/filter_records.h"

namespace ssm {

// Statuses of an evaluation besides those of the program, the builder, the filter and the
// smoother (the likelihood's 33 among them).
inline constexpr int32_t kSspRunObjectiveNoRecords = -2;  // no objective, filter or model state
inline constexpr int32_t kSspRunObjectiveNegative = 33;   // the likelihood's negative residuals

// One filter pass at the current parameters: *value = half the deviance. 0, or the failing
// step's status (a trap's code among them) with *value the missing value. The likelihood's
// 202 and 352 (no degrees of freedom) keep the value.
int32_t sspObjectiveB(SspRunModel& run, double* value);

// The objective and its gradient (parmCount values): the filter's derivative recursions for
// the parameters the model state marks, then, with smoother parameters, a smoothing pass whose
// sums give theirs.
int32_t sspObjectiveGradB(SspRunModel& run, double* value, double* gradient);

// Overwrites the gradient entries of the smoother parameters whose STATE item has a full or
// diagonal covariance (the second half's form for parameters of its second half) with minus
// the trace of their covariance derivative against the smoother sums, before the halving.
void sspGradCovSmootherB(SspRunModel& run, double* gradient);

// Turns the gradient entries of the ARMA TREND items' polynomial coefficients into entries of
// the partial autocorrelations the optimizer moves, in place.
void sspGradTrendTransformB(const SspModelPart& model, double* gradient);

// The smoothing pass's hooks: the start sets the pass's position to the last time point; the
// step adds r r' - N of every step t >= 1 to the objective's disturbance sum.
void sspCbSmootherStartB(FilterModelState* state, void* run);
void sspCbSmootherScoreB(FilterModelState* state, const StateSpaceSystemOps* ops,
                         FilterSystemStep* step, const SmoothedStateRecord* smoothed, double* work);

// The run model a model state's hooks belong to (its derivative table's context).
SspRunModel* sspRunOfModelState(const FilterModelState* state);

// Parameter `parm`'s covariance derivative through the objective's hooks or, without one, the
// run's own derivative routines into the objective's targets. 0 or a status.
int32_t sspRunParmDeriv(SspRunModel& run, int32_t parm, int32_t initial, double h, int32_t t);

}  // namespace ssm
