// The covariance blocks of a STATE block that both run paths write.
#include "procs/statespace/model/state_cov_blocks.h"

#include <algorithm>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/varma_covariance.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

bool sspCovOptionPresent(const SspCovOption& option) {
  return option.elementCount > 0 && option.form != kSspFormNone;
}

// Symbols win over stored numbers: `values` is filled and read only when the option has symbols,
// and `option.values` may then be null. The rank and the squareFactor flag pass through unchanged
// to sspCovBlockFromValues.
bool sspCovOptionBlock(const SspCovOption& option, int32_t n, int32_t rank, bool squareFactor,
                       double* block, double* values, double* dense) {
  const bool fromSymbols = option.symbolCount > 0;
  if ((!fromSymbols && option.values == nullptr) || n < 1 || block == nullptr) return false;
  SspCovValues cov{option.form, option.asFactor, fromSymbols, option.values};
  if (fromSymbols) {
    if (option.symbolValues == nullptr) return false;
    // At most the n x n values of a full matrix.
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>(option.symbolCount, static_cast<int64_t>(n) * n));
    // The cap keeps the reader inside the n^2 doubles of `values`: with n = 2 and 6 symbols, only
    // the first 4 are read. The product is formed in 64 bits because n * n can pass the int32_t
    // range.
    option.symbolValues(option.source, count, values);
    cov.values = values;
  }
  return sspCovBlockFromValues(cov, n, rank, squareFactor, block, dense);
}

void sspWriteOptionCovBlock(const SspStateCovBlock& block, const SspCovOption& option, bool initial,
                            double* target, double* work) {
  if (!sspCovOptionPresent(option) || option.valuesFixed || target == nullptr || work == nullptr)
    return;
  // A VARMA block takes its order from the series count, other kinds from the block's width.
  const SspCovOptionOrder shape =
      sspCovOptionOrder(block.kind == kSspStateVarma ? block.seriesCount : block.width,
                        block.a1Count, option.rank, option.order, initial);
  const int32_t n = shape.order;
  const int64_t square = static_cast<int64_t>(n) * n;
  double* values = work;
  double* dense = work + square;
  // The three areas follow each other in `work`. For n = 3 the values start at 0, the factor at 9
  // and the packed block at 18, where it takes 6 doubles, 24 in all.
  double* packed = work + 2 * square;
  if (sspCovOptionBlock(option, n, shape.rank, true, packed, values, dense))
    sspPackedInsertBlock(target, block.first, packed, n);
}

void sspWritePredefinedCovAtGap(const SspStateCovBlock& block, const SspCovOption& cov,
                                const SspCovOption& slopeCov, double gap, bool initial, double* Q,
                                double* P0, const SspCovScratch& scratch) {
  const bool ll = block.kind == kSspStateLocalLinear;
  const bool cycle = block.kind == kSspStateCycle;
  const bool alwaysRefresh = cycle || block.continuousTime != 0;
  // A local linear block goes on without a level covariance, since its slope covariance may still
  // have to be written.
  if (!sspCovOptionPresent(cov) && !ll) return;
  // A fixed covariance stays as laid out, except a cycle's, whose initial part follows rho.
  if (cov.valuesFixed && block.covariancesConstant && !ll && !alwaysRefresh) return;
  if (!initial && block.covariancesConstant && !alwaysRefresh) return;
  const int32_t k = block.seriesCount;
  // Only `values` is tested here; `dense` and `block` are used below without a test, so they must
  // be set whenever `values` is.
  if (scratch.values == nullptr || k < 1) return;
  // A rank of 0 means full rank and becomes k.
  if (sspCovOptionPresent(cov) && sspCovOptionBlock(cov, k, cov.rank >= 1 ? cov.rank : k, false,
                                                    scratch.block, scratch.values, scratch.dense)) {
    const SspPredefinedShape shape{block.kind,           k,
                                   block.first,          cov.form == kSspFormFull ? 1 : 0,
                                   block.continuousTime, cycle ? block.rho : nullptr,
                                   block.seasonLength,   block.harmonicCount,
                                   block.harmonics};
    sspWritePredefinedCov(shape, gap, initial ? 1 : 0, scratch.block, scratch.initialBlock, Q, P0);
  }
  // The slope step reuses scratch.block, so it must come after the level's covariance has been
  // written from it.
  if (!ll || !sspCovOptionPresent(slopeCov) || slopeCov.valuesFixed) return;
  if (sspCovOptionBlock(slopeCov, k, slopeCov.rank >= 1 ? slopeCov.rank : k, false, scratch.block,
                        scratch.values, scratch.dense))
    sspPackedInsertBlock(Q, block.first + k, scratch.block, k);
}

int32_t sspWriteVarmaCovariances(SspVarmaSpec& spec, const SspStateCovBlock& block,
                                 const SspCovOption& cov, bool initial, double* Q, double* P0,
                                 const SspVarmaCovScratch& scratch) {
  if (!sspCovOptionPresent(cov)) return 0;
  if (scratch.sigma == nullptr || scratch.varmaWork == nullptr) return 1;
  // The local p is the block's first state and has nothing to do with spec.p tested below.
  const int32_t k = block.seriesCount, p = block.first;
  if (spec.p > 0 && spec.q <= 0) {
    // The innovation covariance is the block's disturbance covariance.
    sspWriteOptionCovBlock(block, cov, false, Q, scratch.optionWork);
    if (!initial) return 0;
    // Sigma is read back from Q rather than from the option, because a fixed option makes the
    // writer above return at once and its values then stand only in Q.
    sspPackedSubBlock(scratch.sigma, p, Q, k);
  } else if (!sspCovOptionBlock(cov, k, cov.rank >= 1 ? cov.rank : k, true, scratch.sigma,
                                scratch.values, scratch.dense)) {
    return 0;
  }
  return sspVarmaCovariancesAt(spec, k, p, initial ? 1 : 0, scratch.sigma, scratch.blockCov,
                               scratch.stationary, scratch.varmaWork, Q, P0);
}

}  // namespace ssm
