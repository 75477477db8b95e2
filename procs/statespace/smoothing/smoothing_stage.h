// The smoothing stage of a BY group on the main run path: after the parameters are estimated or
// fixed, one filter pass gives the one-step-ahead predictions, a second one keeps what the
// smoother reads, and the smoother gives per observation value the additive-outlier estimate
// and its variance (the leave-one-out residual r = p/q and w = 1/q that PRESS and the outlier
// tables read), the smoothed observation error, the maximal-shock statistic per time point and
// the break statistics of the STATE and TREND items that ask for a break check. Also the
// decision whether any requested output needs this stage.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "statespace/filter_records.h"

namespace ssm {

// Statuses of the stage besides the filter's and the preparation's.
inline constexpr int32_t kSspSmoothingNoMemory = -201;

// 1 when an OUT= data set, the OUTPUT statement's per-time data set, or any table, plot or
// statistic that needs smoothed values is requested; else 0. No side effects.
int32_t sspNeedsSmoothing(const SspContext& context);

// Runs the stage for the current BY group at the current parameter values: allocates the result
// arrays from the BY-group pool, runs the filter twice and the smoother once. 0, or the status
// of the failing step (also left in context.status): -201 after message 82 when the pool
// refuses an array, the status of the program run, the system rebuild, the likelihood
// preparation, the first filter pass or the smoother.
int32_t sspSmoothingPass(SspContext& context);

// The callbacks the stage installs in the filter-run record (userContext is the procedure
// context); exposed for the tests.
void sspCbFilteredValues(FilterRun* run, const FilterStepData* step, FilterStateRecord* record,
                         int32_t collapsed);
void sspCbPredictions(FilterRun* run, const FilterStepData* step, const FilterStepOutputs* outputs,
                      int32_t collapsed);
void sspCbSmoothedDisturbance(FilterRun* run, const SmootherStoredState* stored,
                              const SmootherCumulants* cumulants,
                              const SmoothedStateRecord* smoothed);
void sspCbStateShock(FilterRun* run, int32_t time, const double* betaHat,
                     const double* betaCovariance, double singularityTolerance,
                     const SmootherCumulants* cumulants);
void sspCbAuxResiduals(FilterRun* run, const ObservationDisturbances* record);

// The break statistics of time t from the smoothing cumulants r, R, N and the augmented
// estimate d with its packed covariance S: x = r + R d, V = N - R S R' (r and N when k = 0),
// then per STATE and TREND item with a break check the chi-square statistic of each block
// x_b' V_b^- x_b and the z statistic x_i / sqrt(V_ii) of each element. `work` holds
// 3 n(n+1)/2 + 2 n doubles, `pivots` n characters.
void sspBreakStatistics(SspContext& context, int32_t t, const SmootherCumulants& cumulants,
                        const double* d, const double* S, double* work, char* pivots);

}  // namespace ssm
