// The parameter vector of a UCM: one walk over the components that gives every free parameter
// its place, its transform, its start value on both scales, its bounds and its descriptor,
// chooses the variance profiled out as the scale, and carries AR-type coefficient groups as
// partial autocorrelations.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"

// Lays out the parameters of the loaded work model from the description's start values (in
// the order irregular, autoregression, level, slope, seasons, harmonic-list seasons, block
// seasons, cycles, random-walk regression groups, dependent lags). When `profile` is set the
// first free variance among the irregular, level, slope, season and regression-group
// variances becomes the scale: it takes the slot after the optimizer's parameters and every
// free variance met after it is carried as a ratio to it. Returns 0, kUcmNonStationaryAr when
// a free AR or MA group's coefficients have partial autocorrelations of magnitude 1 or more,
// or kUcmBadDescription when a start value lies outside its transform's domain.
int32_t ucmInstallComponentOps(const uv_ucm& description, int32_t profile, WorkModel& model);

// The identity template of a variance (the second argument, a slot number, is not used).
void ucmInitTransformIdentity(ParamTransform& record, int32_t slot);

// Whether the scale can be profiled out: some free candidate variance exists and every fixed
// variance is zero (a fixed nonzero variance would not scale with the others).
int32_t ucmCanProfileScale(const uv_ucm& description);

// Whether the variance of a component present (irregular, level, slope, autoregression,
// seasons, cycles) is kept at a value other than 0.
bool ucmKeepsNonzeroVariance(const uv_ucm& description);
