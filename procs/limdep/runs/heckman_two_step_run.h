// Heckman's two-step estimator of one BY group: the selection probit fitted alone, the inverse
// Mills ratios and the second-stage regression of the outcome over the selected observations
// (by least squares with its ordinary or corrected covariance, or by maximum likelihood with the
// ratio as a regressor), and the stages' tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/estimation/heckman_two_step.h"
#include "procs/limdep/runs/group_estimation.h"

namespace limdep {

// The second stage by least squares after the first stage has set the selection equation's
// estimates; `selectionCovariance` is the first stage's packed covariance. 0 done; 1 after
// message 2026 (no usable weight), 2058 (no more selected observations than regressors) or
// 3500 (the ratio collinear with the outcome's regressors).
int32_t ldvHeckmanTwoStep(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                          const std::vector<double>& selectionCovariance,
                          TwoStepGroupResult& result);

// The whole two-step estimation of a group with its tables. 0 done, 1 when the group ended after
// a message.
int32_t ldvTwoStepGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                        EstimationSession& estimation, const GroupTables& tables);

}  // namespace limdep
