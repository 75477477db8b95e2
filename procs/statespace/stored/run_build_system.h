// The system builder of a stored-model run: the numeric values of T (and T'), Q, P*, the state
// input and the state-by-regression cross block, written in place into the pattern the layout
// fixed. The initial build runs once per set of parameter values and also writes P*; the
// time-point build runs at every time point of a filter or smoother pass and rewrites only what
// moves with time, for the transition from time point t to t + 1 over the spacing h. The STATE
// elements come first (state inputs, W= values, transitions, covariances), then the TRENDs,
// the irregulars carried in the state and the rows of the states that stand for responses.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_build_target.h"
#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/stored/run_response_rows.h"

struct ProcHost;

namespace ssm {

// What a build reads and writes besides the run model, filled once per run (or BY group) by
// sspPrepareSystemBuilder; the builder allocates nothing.
struct SspSystemBuilder {
  SspRunLayout* layout = nullptr;
  const SspLayoutInputs* layoutInputs = nullptr;  // the irregulars carried in the state
  SspRunBuildTarget target;
  // The rows of the states that stand for responses; null when the model has none.
  SspResponseRowInputs* responseRows = nullptr;
  double* scratch = nullptr;  // sspBuildSystemScratch doubles
  int64_t scratchDoubles = 0;
  // With a host, a build that keeps T' in step ends with the check that T' is T's transpose
  // (printed where they differ).
  int32_t transposeCheck = 0;
  ProcHost* host = nullptr;
};

// Statuses of a build besides 0, the trend builder's and kSspResponseRowsMissingLag.
inline constexpr int32_t kSspBuildNoScratch = -1;        // the scratch is missing or short
inline constexpr int32_t kSspBuildNegativeVariance = -2;  // Q or P* with a negative variance
inline constexpr int32_t kSspBuildVarmaDomain = -3;  // VARMA coefficients outside their domain
// A time point's program left a value of T or Q missing (the system table's check after a
// build).
inline constexpr int32_t kSspBuildMissingValue = -4;

// The scratch doubles of a build of this model: the block fillers' and the VARMA blocks'.
int64_t sspBuildSystemScratch(const SspModelPart& model);

// The builder's target from the layout and the model part (parameter values, dimensions,
// derivative moments), and the scratch; `responseRows` may be null.
void sspPrepareSystemBuilder(SspRunModel& run, SspRunLayout& layout,
                             const SspLayoutInputs& inputs, double* scratch,
                             int64_t scratchDoubles, SspSystemBuilder& builder);

// One build: the initial build with initialBuild 1 (t and h as the caller has them, usually
// 0 and 0.0), the time-point build for time row t and spacing h with initialBuild 0;
// withTransposed keeps T' in step with T. 0; kSspResponseRowsMissingLag when a lag coefficient
// of a program symbol is missing (the model's missing-value counter was raised); the trend
// builder's status; kSspBuildVarmaDomain, kSspBuildNegativeVariance or kSspBuildNoScratch. The
// entries written before a failure stay.
int32_t sspBuildSystem(int32_t t, double h, int32_t initialBuild, int32_t withTransposed,
                       SspRunModel& run, SspSystemBuilder& builder);

}  // namespace ssm
