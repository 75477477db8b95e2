// The derivatives of the system matrices of a stored-model run by one named parameter (a
// parameter the programming statements use by name), at a time point and over the spacing to
// the next: the transition derivative's rows, and the packed derivative of the disturbance
// covariance (step mode) or of the initial covariance (initial mode). Programmed entries take
// the derivatives the executor computes for the parameter's dependency families; the cycles'
// rotations, the TREND items' covariance formulas and the cycles' stationary covariances apply
// the chain rule to their closed forms at the current values.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_deriv_targets.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Statuses besides 0.
inline constexpr int32_t kSspDerivNoRoom = 1;  // dT's storage cannot hold the rows

// Derivatives by named parameter j after the latest run of the program (its derivative
// objects hold the current values): dT rebuilt in targets.transition, and targets.covDeriv
// (initial 0, over spacing h) or targets.initialDeriv (initial 1) zeroed and filled. t is the
// time index of the call (the carried responses take the loading rows of time point t + 1).
// 0, or kSspDerivNoRoom (the packed result is still complete).
int32_t sspNamedParmSystemDeriv(int32_t j, SspRunModel& run, const SspRunDerivTargets& targets,
                                int32_t initial, double h, int32_t t);

}  // namespace ssm
