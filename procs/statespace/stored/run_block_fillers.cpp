// STATE element writers of the stored-model path's system builder.
#include "procs/statespace/stored/run_block_fillers.h"

#include <algorithm>
#include <bit>

#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

bool present(const SspMatrixSpec& spec) {
  return spec.elementCount > 0 && spec.form != kSspFormNone;
}
bool hasValues(const SspMatrixSpec& spec) {
  return spec.symbols.count > 0 || spec.values != nullptr;
}

// A transition element the program never assigns stays at the trial runs' marker: a
// structural zero, not a missing value.
double transitionValue(double value) {
  const bool marker = std::bit_cast<uint64_t>(value) ==
                      std::bit_cast<uint64_t>(rtMissingWithCode(kRtMissingCodeLetterA));
  return marker ? 0.0 : value;
}

struct TransitionSource {
  const SspMatrixSpec& spec;
  KinbexProgram* program;
};
double transitionAt(const void* source, int32_t index) {
  const auto& s = *static_cast<const TransitionSource*>(source);
  if (s.spec.symbols.count > 0)
    return transitionValue(*SspProgramValues{s.program}(s.spec.symbols.entries[index]));
  return s.spec.values[index];
}

// The packed block of order n of a description: its symbols' current values (into `values`,
// at most n x n of them) or its stored numbers.
bool blockOf(const SspMatrixSpec& spec, int32_t n, int32_t rank, bool squareFactor, double* block,
             double* values, double* dense, KinbexProgram* program) {
  if (!hasValues(spec) || n < 1) return false;
  SspCovValues cov{spec.form, spec.asFactor != 0, spec.symbols.count > 0, spec.values};
  if (cov.byRows) {
    if (program == nullptr) return false;
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>(spec.symbols.count, static_cast<int64_t>(n) * n));
    sspFetchSymbolValues(spec.symbols.entries, count, values, SspProgramValues{program});
    cov.values = values;
  }
  return sspCovBlockFromValues(cov, n, rank, squareFactor, block, dense);
}

// The scratch of one writer for order n: values and dense (n^2 each), two packed blocks.
struct Scratch {
  double* values;
  double* dense;
  double* block;
  double* initialBlock;
};
Scratch split(double* scratch, int32_t n) {
  const int64_t square = static_cast<int64_t>(n) * n;
  const int64_t packed = static_cast<int64_t>(n) * (n + 1) / 2;
  return {scratch, scratch + square, scratch + 2 * square, scratch + 2 * square + packed};
}

// A cycle's damping: its symbol's current value, its parameter's slot, or its fixed value.
const double* dampingOf(const SspElement& block, const SspModelPart& model, KinbexProgram* program,
                        double* holder) {
  if (block.rhoSymbol != nullptr && program != nullptr) {
    *holder = *SspProgramValues{program}(block.rhoSymbol);
    return holder;
  }
  if (block.rhoParm >= 0 && block.rhoParm < model.parmCount && model.parmValues != nullptr)
    return &model.parmValues[block.rhoParm];
  if (!rtIsMissing(block.rhoValue)) return &block.rhoValue;
  return nullptr;
}

bool validElement(int32_t g, const SspModelPart& model) {
  return g >= 0 && g < model.stateCount && model.stateRecords != nullptr &&
         model.stateRecords[g].firstStateIndex >= 0;
}

}  // namespace

int64_t sspBlockFillerScratch(const SspModelPart& model) {
  int64_t widest = 1;
  for (int32_t g = 0; g < model.stateCount; ++g)
    widest = std::max<int64_t>({widest, model.stateRecords[g].width,
                                model.stateRecords[g].seriesCount});
  return 2 * widest * widest + widest * (widest + 1);
}

int32_t sspGeneralTransB(int32_t g, int32_t withTransposed, const SspModelPart& model,
                         SspRunLayout& layout, KinbexProgram* program) {
  if (!validElement(g, model)) return 0;
  const SspElement& block = model.stateRecords[g];
  const SspMatrixSpec& t = block.transition;
  if (t.form == kSspFormNone || t.elementCount <= 0 || t.valuesFixed != 0) return 0;
  const bool fromSymbols = t.symbols.count > 0;
  if ((fromSymbols && program == nullptr) || (!fromSymbols && t.values == nullptr)) return 0;
  const TransitionSource source{t, program};
  const SspTransitionShape shape{t.form,
                                 block.firstStateIndex,
                                 block.width,
                                 fromSymbols ? t.symbols.count : t.elementCount,
                                 block.listedTransitionCount,
                                 block.listedTransitionPositions[0]};
  sspPlaceGeneralTransition(shape, transitionAt, &source, layout.system.transition,
                            withTransposed != 0 ? layout.transitionT : nullptr);
  return 0;
}

int32_t sspBlockCovB(int32_t g, int32_t initialFlag, const SspModelPart& model,
                     SspRunSystem& system, double* scratch, KinbexProgram* program) {
  if (!validElement(g, model) || scratch == nullptr) return 0;
  const SspElement& block = model.stateRecords[g];
  const SspMatrixSpec& spec = initialFlag != 0 ? block.cov1 : block.cov;
  if (!present(spec) || spec.valuesFixed != 0) return 0;
  double* target = initialFlag != 0 ? system.initialCov : system.disturbanceCov;
  if (target == nullptr) return 0;
  const SspCovOptionOrder shape =
      sspCovOptionOrder(block.kind == kSspStateVarma ? block.seriesCount : block.width,
                        block.a1Count, spec.rank, spec.order, initialFlag != 0);
  const int32_t n = shape.order, rank = shape.rank;
  const Scratch s = split(scratch, n);
  if (blockOf(spec, n, rank, true, s.block, s.values, s.dense, program))
    sspPackedInsertBlock(target, block.firstStateIndex, s.block, n);
  return 0;
}

int32_t sspArmaInnovCovB(int32_t g, const SspModelPart& model, double* out, double* scratch,
                         KinbexProgram* program) {
  if (g < 0 || g >= model.stateCount || out == nullptr) return 0;
  const SspElement& block = model.stateRecords[g];
  const int32_t m = std::max(block.seriesCount, 1);
  std::fill(out, out + static_cast<int64_t>(m) * (m + 1) / 2, 0.0);
  const SspMatrixSpec& spec = block.cov;
  if (!present(spec) || scratch == nullptr) return 0;
  const int32_t rank = spec.rank >= 1 ? spec.rank : m;
  const Scratch s = split(scratch, m);
  blockOf(spec, m, rank, true, out, s.values, s.dense, program);
  return 0;
}

int32_t sspPredefinedCovB(int32_t g, double h, int32_t initialBuild, const SspModelPart& model,
                          SspRunSystem& system, double* scratch, KinbexProgram* program) {
  if (!validElement(g, model) || scratch == nullptr) return 0;
  const SspElement& d = model.stateRecords[g];
  const bool ll = d.kind == kSspStateLocalLinear;
  const bool cycle = d.kind == kSspStateCycle;
  const bool alwaysRefresh = cycle || d.continuousTime != 0;
  const SspMatrixSpec& cov = d.cov;
  if (!present(cov) && !ll) return 0;
  // A fixed covariance stays as laid out, except a cycle's, whose initial part follows rho.
  if (cov.valuesFixed != 0 && d.covariancesConstant != 0 && !ll && !alwaysRefresh) return 0;
  if (initialBuild == 0 && d.covariancesConstant != 0 && !alwaysRefresh) return 0;
  const int32_t k = d.seriesCount;
  if (k < 1) return 0;
  const Scratch s = split(scratch, k);
  if (present(cov) &&
      blockOf(cov, k, cov.rank >= 1 ? cov.rank : k, false, s.block, s.values, s.dense, program)) {
    double rho = 0.0;
    const SspPredefinedShape shape{d.kind,
                                   k,
                                   d.firstStateIndex,
                                   cov.form == kSspFormFull ? 1 : 0,
                                   d.continuousTime,
                                   cycle ? dampingOf(d, model, program, &rho) : nullptr,
                                   d.seasonLength,
                                   d.harmonicCount,
                                   d.harmonics};
    sspWritePredefinedCov(shape, h, initialBuild, s.block, s.initialBlock, system.disturbanceCov,
                          system.initialCov);
  }
  if (!ll) return 0;
  const SspMatrixSpec& slope = d.slopeCov;
  if (!present(slope) || slope.valuesFixed != 0) return 0;
  if (blockOf(slope, k, slope.rank >= 1 ? slope.rank : k, false, s.block, s.values, s.dense,
              program))
    sspPackedInsertBlock(system.disturbanceCov, d.firstStateIndex + k, s.block, k);
  return 0;
}

}  // namespace ssm
