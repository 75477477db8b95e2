// The fit of a random-parameters model: the simulated likelihood has several maxima (one for each
// sign pattern of the Cholesky rows, and others that a few subjects' draws make), so the search
// from the start is compared with the other sign patterns and with the boundary where every
// variance is zero, and the best maximum found is the fit.
#pragma once

#include <cstdint>

#include "procs/limdep/estimation/estimate_with_tests.h"
#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

struct ProcedureContext;

// What the search learnt of the boundary C = 0 (the model without random parameters).
struct RandomFitOutcome {
  bool boundaryCompared = false;     // the boundary's maximum was found
  double boundaryLogLikelihood = 0;  // log L there
  bool fromBoundary = false;         // the fit is the search from that maximum
};

// A fit gaining less than this in log L over the boundary (a likelihood-ratio statistic below
// 0.01, far inside any test's acceptance region) has its maximum at the boundary, or next to it
// only through the draws' asymmetry.
inline constexpr double kRandomBoundaryGain = 0.005;

// Fits the model of `request` (values in *request.fit.values, `likelihood.randomState` a
// RandomFitState, the random kernels in request.fit.kernels) as ldvEstimate does, then:
// - refits from the best other sign pattern of the Cholesky rows while that betters the fit;
// - fits the model with every Cholesky element held at 0 and, when that maximum is higher,
//   refits from it; a refit is taken only when it converges at least as high as its start.
// The refits print no optimizer tables and tell no convergence status; the fit that stands is
// the last one run (rerun from its start for ITPRINT, so its tables are printed once, and with
// the TEST statements, which run their restricted fits from its estimates). A
// maximum within kRandomBoundaryGain of the boundary's is told by a warning. Linear
// constraints keep the rows of C they read from both comparisons. Returns ldvEstimate's status.
// `boundaryKernels` are the kernels of the model without random parameters, which the
// boundary's fit runs on (the same likelihood at C = 0, without the draws' work); its maximum's
// log L is then taken from the random kernels.
int32_t ldvFitRandomParameters(ProcedureContext& context, OptimizerSession& session,
                               EstimationRequest& request, LdvLikelihoodContext& likelihood,
                               const OptimizerKernelSet& boundaryKernels, EstimationResult& result,
                               RandomFitOutcome& outcome);

}  // namespace limdep
