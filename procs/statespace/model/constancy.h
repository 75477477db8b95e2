// What the front end decides after the system is assembled: whether the observation side and the
// state side of the model stay constant over time, which element parameters are variances of
// STATE blocks, the dependency flags of every element parameter, and the expansion of each
// COMP on one element into a loading over its whole block.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_context.h"

namespace ssm {

// 1 when the observation equation stays constant over time, else 0; allComps 1 considers every
// COMP, 0 only those some MODEL uses. Whether a PARMS parameter enters a COMP coefficient is
// read from its derivative block; without blocks, from the coefficient symbols themselves.
int32_t sspObservationConstant(SspContext& context, int32_t allComps);
// 1 when the transition, covariances and state inputs of every used block stay constant.
int32_t sspStateConstant(SspContext& context);
// The element parameters that are plain variances of STATE blocks (by parameter index) into
// varianceParms, with the packed work area of order m. 0.
int32_t sspListVarianceParms(SspContext& context);
// The matrices each element parameter enters, and whether it is updated per time point.
void sspClassifyElementParms(SspContext& context);
// In each PARMS parameter's derivative block: the declarations whose disturbance covariance
// (for STATE blocks also the second covariance) and whose initial covariance its element lists
// touch.
void sspMarkParmDeps(SspContext& context);
// In each PARMS parameter's derivative block: whether it enters a transition that is not
// constant over time, whether its transition entries are updated per time point, and whether it
// enters a covariance that varies.
void sspMarkVaryingParms(SspContext& context);

// Each COMP on one element (j >= 1) of a used block becomes a loading of the block's width with
// its coefficient at the positions of series j. 0, or 1 for a COMP that refers to a TREND's state
// and is used, or one that already has several coefficients; a series number above the block's
// series count gives message 221 and ends the step.
int32_t sspExpandCompLoadings(SspContext& context, const SspCompilerRef& compiler);
// The same with the step's own compiler.
int32_t sspExpandCompLoadings(SspContext& context);

}  // namespace ssm
