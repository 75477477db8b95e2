// sspSystemAtTime: the STATE blocks in order (state input, state-by-augmentation values,
// transition of the kinds whose transition moves, covariances), then the TRENDs, the IRREGs
// held in the state, the carried response rows and the optional transposition check.
#include "procs/statespace/model/system_at_time.h"

#include <cmath>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/state_block_build.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/transition_entries.h"
#include "procs/statespace/model/transition_values.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_covariance.h"
#include "runtime/trap_math.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

// A block that the walk skips: unused, or one without state elements (a regression block).
bool skipped(const SspStateDecl& d) {
  return d.used == 0 || d.noStateElements != 0 || d.firstStateIndex < 0;
}

// The main path's writers of one STATE block (state_block_build.h), reading the values from
// the declaration records and the program symbols' current values.
struct BlockWriters {
  const SspStateDecl& d;
  double gap;
  int32_t initial;
  int32_t withTranspose;
  SspContext& c;

  void stateInputs() const {
    if (c.model.stateInput == nullptr || d.sinputSymbols.count <= 0 || d.sinputFixed != 0) return;
    const int32_t count = d.sinputSymbols.count < d.width ? d.sinputSymbols.count : d.width;
    sspFetchSymbolValues(d.sinputSymbols.items, count, c.model.stateInput + d.firstStateIndex);
  }

  // The W columns of the block in its rows of the state-by-augmentation matrix (stateDim rows of
  // augDim values), from the block's first W column on.
  void wColumns() const {
    if (d.wSymbols.count <= 0 || d.wGiven != 0) return;
    const auto symbolAt = [](const void* source, int32_t index) {
      return *static_cast<const SspStateDecl*>(source)->wSymbols.items[index]->value;
    };
    sspPlaceWColumns(sspWColumnsShapeOf(d), symbolAt, &d, c.model.loadedAugMatrix, c.model.augDim,
                     c.model.stateDim);
  }

  void generalTransition() const { sspItemTransition(d, withTranspose, c); }

  // A cycle whose damping or period moves (or a continuous-time one): each series' rotation.
  void cycleTransition() const {
    if (d.rhoFixed != 0 && d.periodFixed != 0 && d.continuousTime == 0) return;
    if (d.rhoValue == nullptr || d.periodValue == nullptr) return;
    const SspCycleRotation cycle{*d.rhoValue, *d.periodValue, gap, d.continuousTime};
    sspWriteCycleRotation(cycle, d.firstStateIndex, d.seriesCount, c.model.transition,
                          c.model.transitionTransposed);
  }

  // 0, or 1 when the coefficient values lie outside the parametrization's domain (a factor not
  // inside (-1, 1), a value that is not finite): the matrices are left as they are and the
  // evaluation ends, since the block's covariances would be those of stale coefficients.
  int32_t varmaTransition() const {
    if (d.varma == nullptr) return 0;
    return sspVarmaTransitionAt(*d.varma, c.model.elementValues, c.model.varmaWork,
                                d.firstStateIndex, c.model.transition,
                                withTranspose != 0 ? c.model.transitionTransposed : nullptr) != 0
               ? 1
               : 0;
  }

  void generalCov(bool initialCov) const {
    sspItemCovBlock(d, initialCov ? 1 : 0, c, sspSystemScratch(c, 0));
  }

  // The covariances of a VARMA block (state_cov_blocks.h), in the system's scratch areas: the
  // innovation covariance in the first, whose option is formed in the next two. 0 or the
  // covariance part's status.
  int32_t varmaCovariances() const {
    if (d.varma == nullptr) return 0;
    SspVarmaCovScratch scratch;
    scratch.sigma = scratch.optionWork = sspSystemScratch(c, 0);
    scratch.blockCov = scratch.values = sspSystemScratch(c, 1);
    scratch.stationary = scratch.dense = sspSystemScratch(c, 2);
    scratch.varmaWork = c.model.varmaWork;
    return sspWriteVarmaCovariances(*d.varma, sspStateCovBlockOf(d), sspCovOptionOf(d.cov),
                                    initial != 0, c.model.disturbanceCov, c.model.initialCov,
                                    scratch);
  }

  void predefinedCov() const { sspItemCovAtGap(d, gap, initial, c); }
};

// One STATE block. 0, 1 for VARMA coefficients outside their domain, or the VARMA covariance
// status. An initial build leaves a general block's disturbance covariance that no parameter
// moves as the layout wrote it.
int32_t stateBlock(const SspStateDecl& d, double gap, int32_t initial, int32_t withTranspose,
                   SspContext& c) {
  BlockWriters writers{d, gap, initial, withTranspose, c};
  const SspStateBlockStep step{d.kind, initial != 0, d.transitionConstant != 0,
                               d.disturbanceCovParameterFree == 0};
  return sspBuildStateBlock(step, writers);
}

}  // namespace

int32_t sspSystemAtTime(int32_t t, double gap, int32_t initial, int32_t withTranspose,
                        SspContext& model) {
  SspContext& c = model;
  // Whatever this call writes, the system is no longer the one the set-time hook last built.
  c.model.builtSystemValid = 0;
  if (c.model.stateDim < 1 || c.model.transition == nullptr) return 0;
  for (int32_t k = 0; k < c.decls.stateDeclCount; ++k) {
    const SspStateDecl& d = c.decls.stateDecls[k];
    if (skipped(d)) continue;
    const int32_t status = stateBlock(d, gap, initial, withTranspose, c);
    if (status != 0) return status;
  }
  int32_t status = sspTrendsAtTime(gap, initial, withTranspose, c);
  if (status != 0) return status;
  sspIrregsAtTime(initial, c);
  status = sspCarriedRowsAtTime(t, withTranspose, c);
  if (status != 0) return status;
  if (c.decls.transCheck != 0 && withTranspose != 0 && c.model.transitionTransposed != nullptr)
    sspDebugCompareSparse(c.host, *c.model.transition, *c.model.transitionTransposed);
  if (sspBuiltVarianceNegative(c.model.disturbanceCov, c.model.initialCov, c.model.stateDim,
                               initial != 0))
    return kSspSystemNegativeVariance;
  return 0;
}

bool sspBuiltVarianceNegative(const double* Q, const double* P0, int32_t n, bool initial) {
  return sspPackedNegativeDiagonal(Q, n) || (initial && sspPackedNegativeDiagonal(P0, n));
}

bool sspBuiltSystemFinite(const SspBuiltSystemValues& s) {
  const auto finite = [](const double* values, int64_t count) {
    for (int64_t i = 0; values != nullptr && i < count; ++i)
      if (!std::isfinite(values[i])) return false;
    return true;
  };
  if (s.T != nullptr && s.T->entries != nullptr)
    for (int32_t i = 0; i < s.T->entryCount; ++i)
      if (!std::isfinite(s.T->entries[i].value)) return false;
  return finite(s.Q, static_cast<int64_t>(s.n) * (s.n + 1) / 2) && finite(s.stateInput, s.n) &&
         finite(s.cross, s.crossCount);
}

void sspSetRowEntry(SparseRows* T, SparseRows* Tt, int32_t row, int32_t entry, double value) {
  const SparseRowSlot& slot = T->rowTable[row];
  if (entry >= slot.count) return;
  SparseEntry& stored = slot.first[entry];
  stored.value = value;
  if (double* transposed = sspEntryAt(Tt, stored.column, row)) *transposed = value;
}

double* sspSystemScratch(SspContext& model, int32_t area) {
  if (model.model.systemWork == nullptr || area < 0 || area > 3) return nullptr;
  const int64_t m = model.model.stateDim;
  return model.model.systemWork + area * (m * m + m);
}

}  // namespace ssm
