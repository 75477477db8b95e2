// Estimation of one BY group: the likelihood context filled from the group's stored rows, the
// kernels of the model's family handed to the optimizer server, the fit run with its covariance,
// and its tables written.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "procs/limdep/ldv_kernel_frame.h"
#include "procs/limdep/opt_estimate.h"
#include "procs/limdep/out_tables.h"
#include "procs/limdep/proc_run_groups.h"
#include "procs/limdep/start_values.h"

namespace limdep {

// The optimizer session of a step with the likelihood context of the group being fitted. The
// kernels receive the server block, the first word of `session`, and find the context here.
struct EstimationSession {
  OptimizerSession session;
  LdvLikelihoodContext* likelihood = nullptr;
};
static_assert(std::is_standard_layout_v<EstimationSession>);

// Where a group's tables go: the step's output sink (null: nothing is written) and the
// description of the group's data, whose level weights the goodness of fit reads.
struct GroupTables {
  const LdvOutputSink* sink = nullptr;
  const ClassLevelInput* description = nullptr;
  // The starting values' least-squares fits, one per equation: their sweeps tell which
  // regressors are linear combinations of the others (null: no note).
  const std::vector<RegressionSummary>* startFits = nullptr;
};

// Whether the step's model is estimated by the one-equation kernels.
bool ldvOneEquationModel(const ModelSetup& setup);

// Whether the step's model is a sample-selection model estimated jointly (not in two steps):
// a selection equation and SELECT outcomes, each regular, discrete, censored or truncated.
bool ldvSampleSelectionModel(const ProcedureContext& context, const ModelSetup& setup);

// Whether the step's model is estimated here: by the one-equation kernels, or by the bivariate
// kernels (two correlated equations, possibly beside independent logistic ones); not a
// sample-selection model.
bool ldvEstimableModel(const ModelSetup& setup);

// Fits the group's model and writes its fit summary, convergence status, estimates and, when
// asked, the covariance and correlation of the estimates. 0 estimated (also when the fit did
// not converge); 1 when the estimation ended after a message. The session is loaded on first
// use.
int32_t ldvEstimateGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         EstimationSession& estimation, const GroupTables& tables);

}  // namespace limdep
