// What the front end decides after the system is assembled: whether the observation side and the
// state side of the model stay constant over time, which element parameters are variances of
// STATE blocks, the dependency flags of every element parameter, and the expansion of each
// COMP on one element into a loading over its whole block.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_compiler_ref.h"
#include "procs/statespace/ssm_context.h"

namespace ssm {

// What the observation check reads of PARMS parameter k's derivative block: its count of COMP
// coefficient derivative entries. Without it the count is taken as positive when some COMP
// coefficient symbol refers to a PARMS parameter.
struct SspParmBlockFacts {
  int32_t (*compCoefCount)(const SspContext& context, int32_t parm) = nullptr;
};

// 1 when the observation equation stays constant over time, else 0; allComps 1 considers every
// COMP, 0 only those some MODEL uses.
int32_t sspObservationConstant(SspContext& context, int32_t allComps,
                               const SspParmBlockFacts* facts = nullptr);
// 1 when the transition, covariances and state inputs of every used block stay constant.
int32_t sspStateConstant(SspContext& context);
// The element parameters that are plain variances of STATE blocks (by parameter index) into
// varianceParms, with the packed work area of order m. 0.
int32_t sspListVarianceParms(SspContext& context);
// The matrices each element parameter enters, and whether it is updated per time point.
void sspClassifyElementParms(SspContext& context);

// Whether `symbol` names the state of the trend named `trendName`: the trend's name followed by
// "_STATE_" in any letter case.
int32_t sspIsTrendStateName(const HostProgramSymbol* symbol, const HostProgramSymbol* trendName);
// Each COMP on one element (j >= 1) of a used block becomes a loading of the block's width with
// its coefficient at the positions of series j. 0, or 1 for a COMP that refers to a TREND's state
// and is used, or one that already has several coefficients; a series number above the block's
// series count gives message 221 and ends the step.
int32_t sspExpandCompLoadings(SspContext& context, const SspCompilerRef& compiler);

}  // namespace ssm
