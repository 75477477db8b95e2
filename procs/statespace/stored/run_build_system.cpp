// sspBuildSystem: the STATE elements in array order, the TRENDs, the irregulars carried in the
// state, the rows of the states that stand for responses, then the optional transposition
// check and the check that no variance of Q or P* is negative.
#include "procs/statespace/stored/run_build_system.h"

#include <algorithm>

#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/state_block_build.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/transition_values.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_covariance.h"
#include "procs/statespace/stored/run_block_fillers.h"
#include "procs/statespace/stored/run_deriv_parts.h"
#include "procs/statespace/stored/run_trend_system.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

bool active(const SspElement& el) {
  return el.used != 0 && el.excluded == 0 && el.noStateElements == 0 && el.firstStateIndex >= 0;
}

// A value that no symbol, parameter or missing value moves.
bool constantValue(const SspExeSymbol* symbol, double value, int32_t fixed) {
  return symbol == nullptr && fixed != 0 && !rtIsMissing(value);
}

// The scratch areas of one build: the block fillers' first, then a VARMA block's innovation
// covariance, block covariance, stationary covariance and coefficient work.
struct Scratch {
  double* fillers = nullptr;
  SspVarmaCovScratch varma;
};

struct Build {
  SspRunModel& run;
  SspModelPart& model;
  SspSystemBuilder& builder;
  SspRunSystem& system;
  Scratch scratch;
  int32_t t;
  double h;
  int32_t initial;
  int32_t withTransposed;
};

// The stored path's writers of STATE element g (model/state_block_build.h), reading the values
// from the run's records and the program's symbols.
struct ElementWriters {
  const Build& b;
  int32_t g;
  SspElement& el;

  void stateInputs() const {
    double* input = b.builder.target.stateInput;
    if (input == nullptr || el.sinputSymbols.count <= 0 || el.sinputFixed != 0) return;
    const int32_t count = std::min(el.sinputSymbols.count, el.width);
    sspFetchSymbolValues(el.sinputSymbols.entries, count, input + el.firstStateIndex,
                         SspProgramValues{b.run.program});
  }

  // The W columns of the element in its rows of the cross block (stateDim rows of D values),
  // from its first W column on.
  void wColumns() const {
    const SspRunBuildTarget& target = b.builder.target;
    if (el.wSymbols.count <= 0 || el.wGiven != 0) return;
    struct Source {
      const SspElement& el;
      KinbexProgram* program;
    };
    const Source source{el, b.run.program};
    const auto symbolAt = [](const void* from, int32_t index) {
      const auto& s = *static_cast<const Source*>(from);
      return *SspProgramValues{s.program}(s.el.wSymbols.entries[index]);
    };
    sspPlaceWColumns(sspWColumnsShapeOf(el), symbolAt, &source, target.crossBlock,
                     target.crossColumns, target.stateDim);
  }

  void generalTransition() const {
    sspGeneralTransB(g, b.withTransposed, b.model, *b.builder.layout, b.run.program);
  }

  void cycleTransition() const {
    const bool rhoConstant = constantValue(el.rhoSymbol, el.rhoValue, el.rhoFixed);
    const bool periodConstant = constantValue(el.periodSymbol, el.periodValue, el.periodFixed);
    if (rhoConstant && periodConstant && el.continuousTime == 0) return;
    const SspCycleRotation cycle{runderiv::cycleDamping(b.run, el),
                                 runderiv::cyclePeriod(b.run, el), b.h, el.continuousTime};
    sspWriteCycleRotation(cycle, el.firstStateIndex, el.seriesCount, b.builder.target.transition,
                          b.builder.target.transitionT);
  }

  int32_t varmaTransition() const {
    if (el.arma == nullptr) return 0;
    return sspVarmaTransitionAt(el.arma->spec, b.model.parmValues, b.scratch.varma.varmaWork,
                                el.firstStateIndex, b.builder.target.transition,
                                b.withTransposed != 0 ? b.builder.target.transitionT : nullptr) != 0
               ? kSspBuildVarmaDomain
               : 0;
  }

  void generalCov(bool initial) const {
    sspBlockCovB(g, initial ? 1 : 0, b.model, b.system, b.scratch.fillers, b.run.program);
  }

  // The covariances of an ARMA element: its innovation covariance in the build's own area.
  int32_t varmaCovariances() const {
    return sspVarmaCovB(g, b.initial, b.model, b.system, b.scratch.varma, b.scratch.fillers,
                        b.run.program);
  }

  void predefinedCov() const {
    sspPredefinedCovB(g, b.h, b.initial, b.model, b.system, b.scratch.fillers, b.run.program);
  }
};

// Element g. The layout cannot read a program symbol's value, so an initial build writes a
// general element's disturbance covariance as well.
int32_t element(const Build& b, int32_t g) {
  SspElement& el = b.model.stateRecords[g];
  if (!active(el)) return 0;
  ElementWriters writers{b, g, el};
  const SspStateBlockStep step{el.kind, b.initial != 0, el.transitionConstant != 0, true};
  return sspBuildStateBlock(step, writers);
}

// The variance of every irregular carried in the state, by the rule both paths share
// (model/fill_trend.h).
void irregulars(const Build& b) {
  const SspLayoutInputs* in = b.builder.layoutInputs;
  if (in == nullptr || in->irregulars == nullptr) return;
  for (int32_t k = 0; k < b.model.irregCount; ++k) {
    const SspLayoutIrregular& placed = in->irregulars[k];
    const SspIrregular& irr = b.model.irregRecords[k];
    if (irr.used == 0 || placed.inState == 0) continue;
    sspBuildCarriedIrregular(
        b.system.disturbanceCov, b.system.initialCov, placed.stateIndex, b.system.stateDim,
        placed.value != nullptr ? *placed.value : irr.varianceValue, b.initial != 0);
  }
}

Scratch splitScratch(const SspModelPart& model, double* scratch) {
  Scratch s;
  s.fillers = scratch;
  int64_t widest = 1;
  for (int32_t g = 0; g < model.stateCount; ++g)
    if (model.stateRecords[g].kind == kSspStateVarma)
      widest = std::max<int64_t>(widest, model.stateRecords[g].width);
  s.varma.sigma = scratch + sspBlockFillerScratch(model);
  s.varma.blockCov = s.varma.sigma + packedSize(widest);
  s.varma.stationary = s.varma.blockCov + packedSize(widest);
  s.varma.varmaWork = s.varma.stationary + packedSize(widest);
  return s;
}

}  // namespace

int64_t sspBuildSystemScratch(const SspModelPart& model) {
  int64_t widest = 1, varmaWork = 0;
  for (int32_t g = 0; g < model.stateCount; ++g) {
    const SspElement& el = model.stateRecords[g];
    if (el.kind != kSspStateVarma || el.arma == nullptr) continue;
    widest = std::max<int64_t>(widest, el.width);
    varmaWork = std::max<int64_t>(varmaWork, sspVarmaWorkDoubles(el.arma->spec));
  }
  return sspBlockFillerScratch(model) + 3 * packedSize(widest) + varmaWork;
}

void sspPrepareSystemBuilder(SspRunModel& run, SspRunLayout& layout, const SspLayoutInputs& inputs,
                             double* scratch, int64_t scratchDoubles, SspSystemBuilder& builder) {
  builder.layout = &layout;
  builder.layoutInputs = &inputs;
  SspRunBuildTarget& t = builder.target;
  t.transition = layout.system.transition;
  t.transitionT = layout.transitionT;
  t.disturbanceCov = layout.system.disturbanceCov;
  t.initialCov = layout.system.initialCov;
  t.stateInput = layout.stateInput;
  t.crossBlock = layout.crossBlock;
  t.crossColumns = layout.system.diffuseCount;
  t.stateDim = layout.system.stateDim;
  t.parmValues = run.model.parmValues;
  t.armaMoments = run.model.parmCount > 0 ? 1 : 0;
  builder.scratch = scratch;
  builder.scratchDoubles = scratchDoubles;
}

int32_t sspBuildSystem(int32_t t, double h, int32_t initialBuild, int32_t withTransposed,
                       SspRunModel& run, SspSystemBuilder& builder) {
  SspModelPart& model = run.model;
  if (builder.layout == nullptr) return kSspBuildNoScratch;
  SspRunSystem& system = builder.layout->system;
  if (system.stateDim < 1 || system.transition == nullptr) return 0;
  if (builder.scratch == nullptr || builder.scratchDoubles < sspBuildSystemScratch(model))
    return kSspBuildNoScratch;
  const Build b{run, model, builder,      system,        splitScratch(model, builder.scratch),
                t,   h,     initialBuild, withTransposed};
  for (int32_t g = 0; g < model.stateCount; ++g)
    if (const int32_t status = element(b, g)) return status;

  const SspRunBuildStep step{t, h, initialBuild, withTransposed};
  if (const int32_t status = sspRunTrendEntries(model, builder.target, step)) return status;
  irregulars(b);
  if (builder.responseRows != nullptr) {
    const int32_t status = sspRunResponseRows(model, builder.target, step, *builder.responseRows);
    if (status != 0) return status;
  }
  if (builder.transposeCheck != 0 && builder.host != nullptr && withTransposed != 0 &&
      builder.target.transitionT != nullptr)
    sspDebugCompareSparse(builder.host, *system.transition, *builder.target.transitionT);
  if (sspBuiltVarianceNegative(system.disturbanceCov, system.initialCov, system.stateDim,
                               initialBuild != 0))
    return kSspBuildNegativeVariance;
  return 0;
}

}  // namespace ssm
