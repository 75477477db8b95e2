// The derivative of one covariance option's block by a PARMS parameter, and its placement on
// every copy of a predefined STATE item.
#include <algorithm>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "statespace/packed_symmetric.h"

namespace ssm {
namespace parmderiv {

namespace {

int64_t diagonalIndex(int64_t i) { return i * (i + 1) / 2 + i; }

// The first listed entry's derivative value (the scalar form has one value for the whole
// diagonal).
double firstDerivative(const SspDerivElementList& record, const SspDerivValues& values) {
  return record.count > 0 ? values.at(record.valueSymbols[0]) : 0.0;
}

}  // namespace

SspDerivValues fetchValues(const SspBlock& block, int32_t program, int32_t kept,
                           const SspContext& context) {
  if (program <= 0 || kept <= 0 || block.derivValues == nullptr || context.compilerOps == nullptr ||
      context.compilerOps->derivativeValues == nullptr)
    return {};
  if (context.compilerOps->derivativeValues(context.compiler, program, block.derivValues, kept) !=
      0)
    return {};
  return {block.derivValues, kept};
}

double optionValue(const SspCovarianceSpec& spec, int32_t k) {
  if (k >= 0 && k < spec.symbols.count) return valueOf(spec.symbols.items[k], nullptr);
  return spec.values != nullptr ? spec.values[k] : 0.0;
}

void optionBlockDerivative(const SspCovarianceSpec& spec, int32_t m, int32_t rank, bool squared,
                           const SspDerivElementList& record, const SspDerivValues& values,
                           double* packed, double* work) {
  const int64_t size = int64_t{m} * (m + 1) / 2;
  std::fill(packed, packed + size, 0.0);
  if (m <= 0) return;
  if (spec.form == kSspFormIdentity) {
    const double d = firstDerivative(record, values);
    const double scale = squared ? 2.0 * optionValue(spec, 0) : 1.0;
    for (int32_t i = 0; i < m; ++i) packed[diagonalIndex(i)] = scale * d;
    return;
  }
  if (spec.form == kSspFormDiagonal) {
    for (int32_t k = 0; k < record.count; ++k) {
      const int32_t i = record.positions[k];
      if (i < 0 || i >= m) continue;
      const double d = values.at(record.valueSymbols[k]);
      packed[diagonalIndex(i)] = squared ? 2.0 * optionValue(spec, i) * d : d;
    }
    return;
  }
  if (spec.form != kSspFormFull) return;
  if (spec.asFactor == 0) {
    // The values are an m x m grid of which the lower triangle is the block.
    double* dense = work;
    std::fill(dense, dense + int64_t{m} * m, 0.0);
    for (int32_t k = 0; k < record.count; ++k) {
      const int32_t p = record.positions[k];
      if (p >= 0 && p < m * m) dense[p] = values.at(record.valueSymbols[k]);
    }
    sspPackLowerRows(dense, packed, m, m);
    return;
  }
  // A factor: the values are an m x r grid whose entries above the diagonal do not count.
  const int32_t r = std::clamp(rank, 1, m);
  double* L = work;
  double* dL = L + int64_t{m} * r;
  double* S = dL + int64_t{m} * r;
  std::fill(L, L + 2 * int64_t{m} * r, 0.0);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= std::min(i, r - 1); ++j)
      L[int64_t{i} * r + j] = optionValue(spec, i * rank + j);
  for (int32_t k = 0; k < record.count; ++k) {
    const int32_t p = record.positions[k];
    if (p < 0 || p >= m * rank || p % rank >= r || p % rank > p / rank) continue;
    dL[int64_t{p / rank} * r + p % rank] = values.at(record.valueSymbols[k]);
  }
  ssnMatMulABt(S, dL, L, m, r, m);
  sspPackedSymSum(packed, S, m);
}

}  // namespace parmderiv

void sspItemCovFormDerivative(const SspCovarianceSpec& form, const SspDerivValues& values,
                              int32_t slope, const SspDerivElementList& record,
                              const SspStateDecl& item, double* target, double* work) {
  if (form.form != kSspFormIdentity && form.form != kSspFormDiagonal && form.form != kSspFormFull)
    return;
  const int32_t w = item.seriesCount;
  if (w <= 0 || target == nullptr || work == nullptr) return;
  const int32_t rank = form.asFactor != 0 && form.rank >= 1 ? form.rank : w;
  double* packed = work + 3 * int64_t{w} * w;
  // The predefined items use their scalar and diagonal values as variances (no squaring).
  parmderiv::optionBlockDerivative(form, w, rank, false, record, values, packed, work);
  int32_t copies = 1;
  int32_t start = record.firstStateIndex;
  if (slope != 0) {
    start += w;
  } else {
    copies =
        sspCovarianceCopyCount(item.kind, item.harmonicCount, item.harmonics, item.seasonLength);
  }
  for (int32_t c = 0; c < copies; ++c) sspPackedInsertBlock(target, start + c * w, packed, w);
}

}  // namespace ssm
