// sspObjectiveAdjoint: the objective from one filter pass, the gradient of the rows that enter
// only the covariances, the observation noise and the loadings from the smoothing pass after it
// (each step's terms by adjoint_step over the context's view of them), and that of the active
// rows from their derivative recursions.
#include "procs/statespace/likelihood/adjoint_gradient.h"

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/parm_deriv.h"
#include "procs/statespace/frame/group_recovery.h"
#include "procs/statespace/likelihood/adjoint_rows.h"
#include "procs/statespace/likelihood/adjoint_step.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/dense_algebra.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_pass_support.h"
#include "statespace/gradient_filter.h"
#include "statespace/small_kernels.h"
#include "statespace/smoother.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

SspContext& contextOf(FilterModelState* state) {
  return *static_cast<SspContext*>(state->elementOps->context);
}

// The accumulators and the per-step work area, made once per BY group from its pool.
bool ensureWork(SspContext& c, SspEngineBinding& b) {
  const int64_t packed = packedSize(c.model.stateDim);
  if (packed == 0) {
    if (c.estimation.adjointGradient == nullptr)
      c.estimation.adjointGradient = rtPoolArray<double>(c.byPool, c.estimation.parmCount);
    return c.estimation.adjointGradient != nullptr;
  }
  if (c.estimation.smoothGradAccum == nullptr)
    c.estimation.smoothGradAccum = rtPoolArray<double>(c.byPool, packed);
  if (c.estimation.initialAccum == nullptr)
    c.estimation.initialAccum = rtPoolArray<double>(c.byPool, packed);
  if (b.smoothWork == nullptr) b.smoothWork = rtPoolArray<double>(c.byPool, 2 * packed);
  if (b.loadingWork == nullptr) b.loadingWork = rtPoolArray<double>(c.byPool, c.model.stateDim);
  if (c.estimation.adjointGradient == nullptr)
    c.estimation.adjointGradient = rtPoolArray<double>(c.byPool, c.estimation.parmCount);
  return c.estimation.adjointGradient != nullptr && c.estimation.smoothGradAccum != nullptr &&
         c.estimation.initialAccum != nullptr && b.smoothWork != nullptr &&
         b.loadingWork != nullptr;
}

// The active rows of this evaluation: the rows of the set-up, and the loading rows the smoothing
// pass serves unless one of their loadings moves at an observation without noise (H = 0, say an
// irregular variance on its bound 0, or next to none), whose score (V z + C x) / H the pass
// cannot form: such a row runs its derivative recursions in this pass. Gives whether any row is
// active; `loadings` tells whether a loading row is left to the smoothing pass.
bool chooseActiveRows(SspContext& c, SspEngineBinding& b, FilterModelState& state, bool* loadings) {
  SspAdjointLoadingRows rows;
  rows.observations = &b.observations;
  rows.layout = &b.layout;
  rows.stateDim = c.model.stateDim;
  rows.floor = sspLoadingNoiseFloor(b.responseVariance);
  rows.count = c.estimation.parmsParmCount;
  rows.model = &c;
  rows.served = [](const void* model, int32_t j) {
    return sspAdjointLoadingRow(*static_cast<const SspContext*>(model), j);
  };
  const bool exact =
      sspMarkAdjointLoadingRows(rows, const_cast<int32_t*>(state.elementActive), loadings);
  return c.estimation.anyActiveRow != 0 || exact;
}

// The smoothing pass runs backwards from the last time point and its last observation value.
void adjointStart(FilterModelState* state, void* /*run*/) {
  SspContext& c = contextOf(state);
  SspEngineBinding* b = sspEngineOf(c);
  sspSmootherStart(&b->layout, &b->smootherTime, &b->smootherOffset);
  b->adjointVaryingRows = false;
  for (int32_t row = 0; row < c.estimation.parmCount && !b->adjointVaryingRows; ++row)
    b->adjointVaryingRows = state->elementActive[row] != 1 && sspAdjointRowVaries(c, row);
}

// The rows of the step's observation-noise and loading scores: the observation-variance
// derivative vectors of every row, the loading rows of the PARMS rows, the rows the pass serves.
SspObservationScoreRows observationRows(const SspContext& c, const SspEngineBinding& b,
                                        const FilterModelState& state) {
  SspObservationScoreRows rows;
  rows.parmCount = c.estimation.parmCount;
  rows.active = state.elementActive;
  rows.noiseDerivatives = c.estimation.rowWorkVectors;
  rows.loadingParmCount = c.estimation.parmsParmCount;
  rows.loadingNoiseFloor = sspLoadingNoiseFloor(b.responseVariance);
  rows.loadingWork = b.loadingWork;
  return rows;
}

// The rows traced at every smoothing step: those whose covariance derivative changes with time.
SspCovTraceRows stepTraceRows(SspContext& c, const FilterModelState& state) {
  SspCovTraceRows rows;
  rows.model = &c;
  rows.last = c.estimation.parmCount;
  rows.active = state.elementActive;
  rows.traced = [](const void* model, int32_t row) {
    return sspAdjointRowVaries(*static_cast<const SspContext*>(model), row);
  };
  rows.derive = sspAdjointTraceDerivative;
  rows.derivative = c.model.elementDerivCov;
  rows.stateDim = c.model.stateDim;
  return rows;
}

// The active rows of the pass swap their derivative records at every step.
bool adjointRows(void* model, bool* smoothedStates) {
  SspContext& c = *static_cast<SspContext*>(model);
  FilterModelState* state = sspModelStateOf(c);
  bool loadings = false;
  const bool anyActive = chooseActiveRows(c, *sspEngineOf(c), *state, &loadings);
  state->elementSwap = anyActive ? ssnElementSwap : nullptr;
  // The loading scores read the smoothed states.
  *smoothedStates = loadings;
  return anyActive;
}

// The contributions after the smoothing pass: the time-invariant covariance terms of the PARMS
// and component rows, and the initial-covariance terms of both.
void adjointScores(void* model, double* /*g*/, double* collected) {
  const SspCovFamilyView families = sspAdjointCovFamilies(*static_cast<SspContext*>(model));
  sspAdjointCovParms(families, collected);
  sspAdjointCovComponents(families, collected);
  sspAdjointInitParms(families, collected);
  sspAdjointInitComponents(families, collected);
}

// The time points' gap table of the context's group (null without one).
const SspTimePattern* timePatternOf(const SspContext& c) {
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  return setup != nullptr ? setup->timePattern : nullptr;
}

// The smoothing step's records of the context and its binding: the pass's position, the
// observation score rows, the sums of r r' - N and, when some row's covariance derivative
// changes with time, the rows traced at each step.
SspAdjointStepView stepView(SspContext& c, SspEngineBinding& b, const FilterModelState& state) {
  SspAdjointStepView v;
  v.time = &b.smootherTime;
  v.offset = &b.smootherOffset;
  v.layout = &b.layout;
  v.observations = &b.observations;
  v.stateDim = c.model.stateDim;
  v.diffuseCount = c.model.augDim;
  v.work = b.smoothWork;
  v.gradient = c.estimation.adjointGradient;
  v.rows = observationRows(c, b, state);
  v.smoothedStates = b.run.smoothedState != 0;
  v.disturbanceSum = c.estimation.smoothGradAccum;
  v.initialSum = c.estimation.initialAccum;
  v.stepTraces = b.adjointVaryingRows;
  if (v.stepTraces) {
    v.traceRows = stepTraceRows(c, state);
    if (const SspTimePattern* pattern = timePatternOf(c)) {
      v.pointGaps = pattern->spacings;
      v.pointCount = pattern->timePoints;
    }
  }
  return v;
}

// The smoothing pass's hooks: one step, and a block of steps (the shared terms of each).
void adjointStep(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                 FilterSystemStep* step, const SmoothedStateRecord* smoothed, double* /*work*/) {
  SspContext& c = contextOf(state);
  const SspAdjointStepView v = stepView(c, *sspEngineOf(c), *state);
  sspAdjointStepTerms(v, step, *smoothed, v.disturbanceSum, v.stateDim);
}

void adjointSteps(FilterModelState* state, const StateSpaceSystemOps* /*ops*/,
                  const FilterSystemStep* step, const SmoothedStateRecord* smoothed,
                  const SmoothedScoreStep* steps, int32_t count) {
  SspContext& c = contextOf(state);
  sspAdjointStepBlock(stepView(c, *sspEngineOf(c), *state), *step, *smoothed, steps, count);
}

// The main path's evaluation with the adjoint's hooks and sums.
SspObjectivePass adjointPass(SspContext& c) {
  SspObjectivePass pass = sspContextObjectivePass(c);
  pass.smootherStart = adjointStart;
  pass.smootherStep = adjointStep;
  pass.smootherSteps = adjointSteps;
  pass.adjointRows = adjointRows;
  pass.adjointSums[0] = c.estimation.smoothGradAccum;
  pass.adjointSums[1] = c.estimation.initialAccum;
  // The hook and the post-pass routines collect the log-likelihood derivatives here.
  pass.collected = c.estimation.adjointGradient;
  pass.adjointScores = adjointScores;
  return pass;
}

}  // namespace

namespace {

// The checks and the work areas before an adjoint evaluation's filter pass: 0, or why there is
// no such evaluation.
int32_t adjointReady(SspContext& c) {
  SspEngineBinding* b = sspEngineOf(c);
  FilterModelState* state = sspModelStateOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  if (state == nullptr || b->records == nullptr) return kSspEngineNoRecords;
  if (!ensureWork(c, *b)) return kSspEngineNoWorkVectors;
  return 0;
}

}  // namespace

int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g) {
  SspContext& c = context;
  *f = kRtMissing;
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || b->workspace == nullptr) return kSspEngineNoRecords;
  if (c.estimation.parmCount <= 0) return sspObjective(c, f);
  SspAdjointFiltered filtered;
  if (const int32_t status = sspObjectiveAdjointFilter(c, &filtered, g); status != 0)
    return status;
  return sspObjectiveAdjointSmooth(c, filtered, f, g);
}

int32_t sspObjectiveAdjointFilter(SspContext& context, SspAdjointFiltered* filtered, double* g) {
  SspContext& c = context;
  if (const int32_t status = adjointReady(c); status != 0) return status;
  try {
    return sspObjectivePassAdjointFilter(adjointPass(c), filtered, g);
  } catch (const SspGroupAbandoned&) {
    return kSspObjectiveAbandoned;
  }
}

int32_t sspObjectiveAdjointSmooth(SspContext& context, const SspAdjointFiltered& filtered,
                                  double* f, double* g) {
  SspContext& c = context;
  *f = kRtMissing;
  try {
    if (const int32_t status = sspObjectivePassAdjointSmooth(adjointPass(c), filtered, f, g);
        status != 0) {
      *f = kRtMissing;
      return status;
    }
    return 0;
  } catch (const SspGroupAbandoned&) {
    *f = kRtMissing;
    return kSspObjectiveAbandoned;
  }
}

}  // namespace ssm
