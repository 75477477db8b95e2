// The STATE element writers of the stored-model path's system builder: a general element's
// transition values, a general element's disturbance or initial covariance block, the
// covariances of an ARMA element, and the covariance blocks of the predefined kinds for
// a time gap. Each reads its values from the program's symbols (through the executor) or from
// its stored numbers and writes them in place into the laid-out system through the rules both
// paths share (model/state_block_values.h, model/state_cov_blocks.h). Nothing is allocated: the
// caller hands scratch of sspBlockFillerScratch doubles.
#pragma once

#include <cstdint>

#include "procs/statespace/model/state_cov_blocks.h"
#include "procs/statespace/stored/run_layout.h"

namespace ssm {

// The scratch doubles the writers need for the model's widest element.
int64_t sspBlockFillerScratch(const SspModelPart& model);

// General element g (kind 0): its transition values into T and, with withTransposed, into the
// layout's transposed copy. Nothing for an element without a transition description or with
// constant values (the layout wrote them). 0.
int32_t sspGeneralTransB(int32_t g, int32_t withTransposed, const SspModelPart& model,
                         SspRunLayout& layout, KinbexProgram* program);

// General element g (or a VARMA element's innovation covariance of order m in its own rows):
// initialFlag 1 the initial covariance into P*, 0 the disturbance covariance into Q. Nothing
// for an absent or fixed description. 0.
int32_t sspBlockCovB(int32_t g, int32_t initialFlag, const SspModelPart& model,
                     SspRunSystem& system, double* scratch, KinbexProgram* program);

// ARMA element g's covariances at a build, by the rule both paths share
// (sspWriteVarmaCovariances): its innovation covariance in scratch.sigma, formed from the
// element's COV with the writers' scratch at `fillers` (sspBlockFillerScratch doubles; the
// option fields of `scratch` are set from it). 0, or the shared rule's status.
int32_t sspVarmaCovB(int32_t g, int32_t initialBuild, const SspModelPart& model,
                     SspRunSystem& system, SspVarmaCovScratch scratch, double* fillers,
                     KinbexProgram* program);

// Predefined element g (kinds 1 to 5): the disturbance covariance for the gap h into Q and, in
// an initial build, the stationary blocks into P*; a local linear element also its slope
// covariance. A constant, time-invariant covariance is left as the layout wrote it, except a
// cycle's and a continuous-time element's, which follow the damping and the gap. 0.
int32_t sspPredefinedCovB(int32_t g, double h, int32_t initialBuild, const SspModelPart& model,
                          SspRunSystem& system, double* scratch, KinbexProgram* program);

}  // namespace ssm
