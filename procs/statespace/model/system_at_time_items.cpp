// The single-block parts of sspSystemAtTime: a general block's transition values, a general
// block's covariance blocks, and the covariance blocks of the predefined kinds (WN, RW, LL,
// CYCLE, SEASON) for a time gap, with the damping of a cycle in discrete or continuous time.
#include <algorithm>
#include <bit>
#include <cmath>

#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "runtime/trap_math.h"
#include "statespace/dense_algebra.h"
#include "statespace/sparse_rows.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

bool present(const SspCovarianceSpec& spec) {
  return spec.elementCount > 0 && spec.form != kSspFormNone;
}

bool hasValues(const SspCovarianceSpec& spec) {
  return spec.symbols.count > 0 || spec.values != nullptr;
}

// The program leaves a transition element it never assigns at the trial runs' marker: that
// element is a structural zero, not a missing value.
double transitionValue(double value) {
  const bool marker = std::bit_cast<uint64_t>(value) ==
                      std::bit_cast<uint64_t>(rtMissingWithCode(kRtMissingCodeLetterA));
  return marker ? 0.0 : value;
}

// The values of a general block's transition, read as the placement asks for them.
struct TransitionSource {
  const SspStateDecl& d;
  bool fromSymbols;
};
double transitionAt(const void* source, int32_t index) {
  const auto& s = *static_cast<const TransitionSource*>(source);
  return s.fromSymbols ? transitionValue(*s.d.tSymbols.items[index]->value) : s.d.tValues[index];
}

}  // namespace

bool sspCovBlockFromSpec(const SspCovarianceSpec& spec, int32_t n, int32_t rank,
                         bool squareFactor, double* block, double* values, double* dense) {
  if (!hasValues(spec) || n < 1 || block == nullptr) return false;
  SspCovValues cov{spec.form, spec.asFactor != 0, spec.symbols.count > 0, spec.values};
  if (cov.byRows) {
    // The symbols' current values, in list order (at most the n x n of a full matrix).
    const int64_t count = std::min<int64_t>(spec.symbols.count, static_cast<int64_t>(n) * n);
    for (int64_t k = 0; k < count; ++k) values[k] = *spec.symbols.items[k]->value;
    cov.values = values;
  }
  return sspCovBlockFromValues(cov, n, rank, squareFactor, block, dense);
}

void sspItemTransition(const SspStateDecl& item, int32_t withTranspose, SspContext& model) {
  const SspStateDecl& d = item;
  if (d.tForm == kSspFormNone || d.tElementCount <= 0 || d.tValuesFixed != 0) return;
  const bool fromSymbols = d.tSymbols.count > 0;
  if (!fromSymbols && d.tValues == nullptr) return;
  const TransitionSource source{d, fromSymbols};
  const SspTransitionShape shape{d.tForm,
                                 d.firstStateIndex,
                                 d.width,
                                 fromSymbols ? d.tSymbols.count : d.tElementCount,
                                 d.listedTransitionCount,
                                 d.listedTransitionPositions[0]};
  sspPlaceGeneralTransition(shape, transitionAt, &source, model.model.transition,
                            withTranspose != 0 ? model.model.transitionTransposed : nullptr);
}

void sspItemCovBlock(const SspStateDecl& item, int32_t initial, SspContext& model, double* work) {
  const SspStateDecl& d = item;
  const SspCovarianceSpec& spec = initial != 0 ? d.cov1 : d.cov;
  if (!present(spec) || spec.valuesFixed != 0 || work == nullptr) return;
  double* target = initial != 0 ? model.model.initialCov : model.model.disturbanceCov;
  if (target == nullptr) return;
  const SspCovOptionOrder shape =
      sspCovOptionOrder(d.kind == kSspStateVarma ? d.seriesCount : d.width, d.a1Count, spec.rank,
                        spec.order, initial != 0);
  const int32_t n = shape.order, rank = shape.rank;
  const int64_t square = static_cast<int64_t>(n) * n;
  double* values = work;
  double* dense = work + square;
  double* block = work + 2 * square;
  if (!sspCovBlockFromSpec(spec, n, rank, true, block, values, dense)) return;
  sspPackedInsertBlock(target, d.firstStateIndex, block, n);
}

void sspItemCovAtGap(const SspStateDecl& item, double gap, int32_t initial, SspContext& model) {
  const SspStateDecl& d = item;
  SspContext& c = model;
  const bool ll = d.kind == kSspStateLocalLinear;
  const bool cycle = d.kind == kSspStateCycle;
  const bool alwaysRefresh = cycle || d.continuousTime != 0;
  const SspCovarianceSpec& cov = d.cov;
  if (!present(cov) && !ll) return;
  // A fixed covariance stays as assembled, except a cycle's, whose initial part follows rho.
  if (cov.valuesFixed != 0 && d.covariancesConstant != 0 && !ll && !alwaysRefresh) return;
  if (initial == 0 && d.covariancesConstant != 0 && !alwaysRefresh) return;
  const int32_t k = d.seriesCount, p = d.firstStateIndex;
  // Four separate areas of stateDim^2 + stateDim doubles: the k x k values, the dense k x r
  // factor, the packed block and its initial copy. The factor must not share an area with the
  // values: when the block spans the whole state (k = stateDim) the values and the factor
  // together fill 2k^2 doubles, more than one area holds, and the factor would run into the
  // block that F F' is written to while F is still being read.
  double* values = sspSystemScratch(c, 0);
  double* block = sspSystemScratch(c, 1);
  double* initialBlock = sspSystemScratch(c, 2);
  double* dense = sspSystemScratch(c, 3);
  if (values == nullptr || k < 1) return;
  const int32_t rank = cov.rank >= 1 ? cov.rank : k;

  if (present(cov) && hasValues(cov) &&
      sspCovBlockFromSpec(cov, k, rank, false, block, values, dense)) {
    const SspPredefinedShape shape{d.kind,          k,
                                   p,               cov.form == kSspFormFull ? 1 : 0,
                                   d.continuousTime, d.rhoValue,
                                   d.seasonLength,  d.harmonicCount,
                                   d.harmonics};
    sspWritePredefinedCov(shape, gap, initial, block, initialBlock, c.model.disturbanceCov,
                          c.model.initialCov);
  }
  if (!ll) return;
  const SspCovarianceSpec& slope = d.slopeCov;
  if (!present(slope) || slope.valuesFixed != 0) return;
  const int32_t slopeRank = slope.rank >= 1 ? slope.rank : k;
  if (sspCovBlockFromSpec(slope, k, slopeRank, false, block, values, dense))
    sspPackedInsertBlock(c.model.disturbanceCov, p + k, block, k);
}

}  // namespace ssm
