// Estimation of one BY group: the likelihood context filled from the group's stored rows, the
// kernels of the model's family handed to the optimizer server, the fit run with its covariance,
// and the estimates printed.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "procs/limdep/ldv_kernel_frame.h"
#include "procs/limdep/opt_estimate.h"
#include "procs/limdep/proc_run_groups.h"

namespace limdep {

// The optimizer session of a step with the likelihood context of the group being fitted. The
// kernels receive the server block, the first word of `session`, and find the context here.
struct EstimationSession {
  OptimizerSession session;
  LdvLikelihoodContext* likelihood = nullptr;
};
static_assert(std::is_standard_layout_v<EstimationSession>);

// What the listing shows of one fit.
struct EstimateListing {
  std::vector<std::string> names;
  std::vector<double> estimates;
  std::vector<double> standardErrors;  // missing when no covariance
  double logLikelihood = 0;
  int32_t convergenceStatus = 0;
  int32_t iterations = 0;
};

// Whether the step's model is estimated by the one-equation kernels.
bool ldvOneEquationModel(const ModelSetup& setup);

// Fits the group's model. 0 estimated (also when the fit did not converge); 1 when the
// estimation ended after a message. The session is loaded on first use.
int32_t ldvEstimateGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         EstimationSession& estimation);

// Writes the estimates, their standard errors, the log likelihood and the convergence status.
void ldvPrintEstimates(ProcedureContext& context, const EstimateListing& listing);

}  // namespace limdep
