// The derivatives of the system matrices of a stored-model run by one unnamed parameter (a
// parameter a STATE, TREND, IRREG or DEPLAG statement creates for its element: a variance, a
// damping, a rate, a period, a covariance entry, an ARMA or transition coefficient), at a time
// point over the spacing to the next: the transition derivative's rows, built afresh, and the
// packed derivative of the disturbance covariance (step mode) or of the initial covariance
// (initial mode). Each parameter is one number of one element, so most terms are unit
// patterns; the rest are the closed forms' derivatives at the current values.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_deriv_targets.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Derivatives by unnamed parameter j (0-based among the unnamed ones): dT rebuilt in
// targets.transition, and targets.covDeriv (initial 0, over spacing h) or targets.initialDeriv
// (initial 1) zeroed and filled. t is the time index of the call (the carried responses
// take the loading rows of time point t + 1). 0, or kSspDerivNoRoom of
// run_named_deriv.h when dT's storage cannot hold the rows.
int32_t sspUnnamedParmSystemDeriv(int32_t j, SspRunModel& run, const SspRunDerivTargets& targets,
                                  int32_t initial, double h, int32_t t);

}  // namespace ssm
