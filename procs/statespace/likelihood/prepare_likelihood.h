// Bringing the observation side of the filter up to date for new parameter values: the program
// runs per observation (or once when nothing it computes depends on the observation), and the
// loadings and observation variances the filter reads are refreshed from its values, with the
// checks for missing values and negative variances and the observation-variance derivatives of
// the gradient.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/evaluation_note.h"
#include "procs/statespace/frame/step_context.h"
#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

// Results of sspPrepareLikelihood besides 0 and a host compiler status.
inline constexpr int32_t kSspPrepareFailed = 1;             // missing value, program stop/error
inline constexpr int32_t kSspPrepareNegativeVariance = -1;  // an observation variance below 0

// Refreshes the observation side for the current parameter values (outputPass: 0 for the
// estimation passes, 1 for the smoothing and output passes). 0 when every time point was
// prepared or nothing needed to be done; 1 after a missing value (message 229 once per BY
// group), a program stop or a program error; -1 when an observation variance is negative; or
// the host compiler's nonzero run status.
int32_t sspPrepareLikelihood(SspContext& context, int32_t outputPass);

// The parameter row of IRREG `irreg`'s own variance parameter, or -1 when it has none.
int32_t sspIrregVarianceRow(const SspContext& context, int32_t irreg);

// Message 229 (the symbol, its model item, observation + 1) for the first missing value of the
// BY group; kSspPrepareFailed either way, so that no missing value reaches the filter (it would
// make the likelihood undefined, not missing).
int32_t sspReportMissingValue(SspContext& context, const HostProgramSymbol* symbol,
                              const HostProgramSymbol* item, int32_t observation);

// Runs the program once for loaded observation `observation`: a new observation, its values,
// the run. The run's host status (0 on success); *result holds the run's flags.
int32_t sspRunProgramAt(SspContext& context, int32_t observation, HostRunResult* result);

}  // namespace ssm
