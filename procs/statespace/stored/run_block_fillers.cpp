// STATE element writers of the stored-model path's system builder.
#include "procs/statespace/stored/run_block_fillers.h"

#include <algorithm>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/state_cov_blocks.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// A covariance option of the run's records as the shared writers read it (model/
// state_cov_blocks.h), its symbols read through the executor; without a program they cannot be
// read.
struct RunOption {
  const SspMatrixSpec& spec;
  KinbexProgram* program;
  SspCovOption view() const {
    SspCovOption option = sspCovOptionFields(spec);
    // The view keeps a pointer to this object, so the RunOption must outlive every use of the
    // view; the writers below hold it in a named local until their call returns.
    option.source = this;
    if (program != nullptr)
      option.symbolValues = [](const void* source, int32_t count, double* out) {
        // The lambda captures nothing: it gets the symbol list and the program back through the
        // source pointer set above.
        const auto& o = *static_cast<const RunOption*>(source);
        sspFetchSymbolValues(o.spec.symbols.entries, count, out, SspProgramValues{o.program});
      };
    return option;
  }
};

// The scratch of one writer for order n: values and dense (n^2 each), two packed blocks.
struct Scratch {
  double* values;
  double* dense;
  double* block;
  double* initialBlock;
};
Scratch split(double* scratch, int32_t n) {
  // Widened before multiplying, so that a large order cannot overflow 32 bits.
  const int64_t square = static_cast<int64_t>(n) * n;
  const int64_t packed = static_cast<int64_t>(n) * (n + 1) / 2;
  // For n = 3 the areas start at 0, 9, 18 and 24 and the last ends at 30, the size
  // sspBlockFillerScratch returns when the widest element is 3.
  return {scratch, scratch + square, scratch + 2 * square, scratch + 2 * square + packed};
}

// A cycle's damping: its symbol's current value, its parameter's slot, or its fixed value.
const double* dampingOf(const SspElement& block, const SspModelPart& model, KinbexProgram* program,
                        double* holder) {
  // A symbol wins over a parameter slot, and a slot over the fixed value. Without a program the
  // symbol is passed over and the search goes on to the other two; null means that no damping was
  // found.
  if (block.rhoSymbol != nullptr && program != nullptr) {
    *holder = *SspProgramValues{program}(block.rhoSymbol);
    // The result points at the caller's double, which must therefore live as long as the block
    // that carries the pointer.
    return holder;
  }
  if (block.rhoParm >= 0 && block.rhoParm < model.parmCount && model.parmValues != nullptr)
    return &model.parmValues[block.rhoParm];
  if (!rtIsMissing(block.rhoValue)) return &block.rhoValue;
  return nullptr;
}

// Element g as the shared covariance writers see it, with the cycle's damping in `holder`.
SspStateCovBlock covBlockOf(const SspElement& d, const SspModelPart& model, KinbexProgram* program,
                            double* holder) {
  SspStateCovBlock block = sspStateCovBlockFields(d);
  block.rho = d.kind == kSspStateCycle ? dampingOf(d, model, program, holder) : nullptr;
  return block;
}

bool validElement(int32_t g, const SspModelPart& model) {
  // A negative first state index is refused as well as a bad element number; the writers then
  // return 0 with nothing written.
  return g >= 0 && g < model.stateCount && model.stateRecords != nullptr &&
         model.stateRecords[g].firstStateIndex >= 0;
}

}  // namespace

int64_t sspBlockFillerScratch(const SspModelPart& model) {
  // Starting at 1 gives a model without STATE elements 2 + 2 = 4 doubles instead of none.
  int64_t widest = 1;
  for (int32_t g = 0; g < model.stateCount; ++g)
    widest =
        std::max<int64_t>({widest, model.stateRecords[g].width, model.stateRecords[g].seriesCount});
  // Two full squares and two packed triangles, the same sum that split lays out. Because the
  // widest order covers seriesCount as well as width, a split by either one fits.
  return 2 * widest * widest + widest * (widest + 1);
}

int32_t sspGeneralTransB(int32_t g, int32_t withTransposed, const SspModelPart& model,
                         SspRunLayout& layout, KinbexProgram* program) {
  if (!validElement(g, model)) return 0;
  const SspElement& block = model.stateRecords[g];
  const SspMatrixSpec& t = block.transition;
  struct Source {
    const SspMatrixSpec& spec;
    KinbexProgram* program;
  };
  const Source source{t, program};
  // This reads through the program without a check, so it is handed over below only when there is
  // a program.
  const auto symbolAt = [](const void* from, int32_t index) {
    const auto& s = *static_cast<const Source*>(from);
    return *SspProgramValues{s.program}(s.spec.symbols.entries[index]);
  };
  // The description points at the local source above, so it is good only until this function
  // returns.
  const SspGeneralTransition values{
      t.form,          t.elementCount, t.valuesFixed != 0,
      t.symbols.count, t.values,       program != nullptr ? SspValueAt{symbolAt} : nullptr,
      &source};
  sspWriteGeneralTransition(values, sspTransitionPlaceOf(block), layout.system.transition,
                            withTransposed != 0 ? layout.transitionT : nullptr);
  return 0;
}

int32_t sspBlockCovB(int32_t g, int32_t initialFlag, const SspModelPart& model,
                     SspRunSystem& system, double* scratch, KinbexProgram* program) {
  if (!validElement(g, model)) return 0;
  const SspElement& block = model.stateRecords[g];
  // The flag chooses the option here and the target matrix in the call below. The two choices must
  // stay in step, or an initial covariance would be written into Q.
  const RunOption option{initialFlag != 0 ? block.cov1 : block.cov, program};
  double rho = 0.0;
  sspWriteOptionCovBlock(covBlockOf(block, model, program, &rho), option.view(), initialFlag != 0,
                         initialFlag != 0 ? system.initialCov : system.disturbanceCov, scratch);
  return 0;
}

int32_t sspVarmaCovB(int32_t g, int32_t initialBuild, const SspModelPart& model,
                     SspRunSystem& system, SspVarmaCovScratch scratch, double* fillers,
                     KinbexProgram* program) {
  if (!validElement(g, model) || fillers == nullptr) return 0;
  const SspElement& block = model.stateRecords[g];
  if (block.arma == nullptr) return 0;
  // A series count of zero is raised to 1, so the areas never collapse onto one address.
  const Scratch s = split(fillers, std::max(block.seriesCount, 1));
  // The scratch record was passed by value, so filling in its option fields leaves the caller's
  // copy as it was.
  scratch.optionWork = fillers;
  scratch.values = s.values;
  scratch.dense = s.dense;
  const RunOption cov{block.cov, program};
  double rho = 0.0;
  // Unlike the other writers here, which return 0 in every case, this one can pass on a failure
  // that the caller has to check.
  return sspWriteVarmaCovariances(block.arma->spec, covBlockOf(block, model, program, &rho),
                                  cov.view(), initialBuild != 0, system.disturbanceCov,
                                  system.initialCov, scratch);
}

int32_t sspPredefinedCovB(int32_t g, double h, int32_t initialBuild, const SspModelPart& model,
                          SspRunSystem& system, double* scratch, KinbexProgram* program) {
  if (!validElement(g, model) || scratch == nullptr) return 0;
  const SspElement& d = model.stateRecords[g];
  const Scratch s = split(scratch, std::max(d.seriesCount, 1));
  double rho = 0.0;
  const RunOption cov{d.cov, program}, slope{d.slopeCov, program};
  // The damping, both options and the scratch areas are all reached through pointers to locals or
  // to the caller's scratch, so elements can be written one after another with the same scratch.
  sspWritePredefinedCovAtGap(covBlockOf(d, model, program, &rho), cov.view(), slope.view(), h,
                             initialBuild != 0, system.disturbanceCov, system.initialCov,
                             {s.values, s.dense, s.block, s.initialBlock});
  return 0;
}

}  // namespace ssm
