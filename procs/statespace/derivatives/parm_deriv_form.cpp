// The derivative of one covariance option's block by a PARMS parameter, and its placement on
// every copy of a predefined STATE item.
#include <algorithm>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"

namespace ssm {
namespace parmderiv {

// Turns the derivative values of a program into packed covariance blocks and places them in a
// system matrix. fetchValues runs the compiler's callback into the block's derivValues buffer and
// hands that same buffer on, so a later fetch for the block writes over it. optionBlockDerivative
// builds one block from such values, and sspItemCovFormDerivative puts it on the copies of a STATE
// item.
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

// Symbols win over fixed values. An index outside the symbols reads spec.values without a bound,
// so k must be a valid place there when the array is given.
double optionValue(const SspCovarianceSpec& spec, int32_t k) {
  if (k >= 0 && k < spec.symbols.count) return valueOf(spec.symbols.items[k], nullptr);
  return spec.values != nullptr ? spec.values[k] : 0.0;
}

void optionBlockDerivative(const SspCovarianceSpec& spec, int32_t m, int32_t rank, bool squared,
                           const SspDerivElementList& record, const SspDerivValues& values,
                           double* packed, double* work) {
  const int64_t size = int64_t{m} * (m + 1) / 2;
  // The loop below adds its terms, so entries must start at 0; for m = 3 that is 6 packed values.
  std::fill(packed, packed + size, 0.0);
  if (m <= 0) return;
  // Scalar and diagonal values are standard deviations when `squared`.
  const bool factor = spec.form == kSspFormFull ? spec.asFactor != 0 : squared;
  // The full form goes by asFactor and ignores `squared`; the other forms do the reverse.
  const SspCovFormValues option{spec.form, factor, m, rank};
  // The scalar form has one value for the whole diagonal.
  const int32_t listed = spec.form == kSspFormIdentity ? std::min(record.count, 1) : record.count;
  for (int32_t k = 0; k < listed; ++k)
    sspCovFormValueDerivative(
        option, spec.form == kSspFormIdentity ? 0 : record.positions[k],
        values.at(record.valueSymbols[k]), [&](int32_t i) { return optionValue(spec, i); }, work,
        [&](int32_t i, int32_t j, double v) { sspPackedAt(packed, i, j) += v; });
}

}  // namespace parmderiv

void sspItemCovFormDerivative(const SspCovarianceSpec& form, const SspDerivValues& values,
                              int32_t slope, const SspDerivElementList& record,
                              const SspStateDecl& item, double* target, double* work) {
  if (form.form != kSspFormIdentity && form.form != kSspFormDiagonal && form.form != kSspFormFull)
    return;
  const int32_t w = item.seriesCount;
  if (w <= 0 || target == nullptr || work == nullptr) return;
  // A factor without a rank of its own counts as square, w x w.
  const int32_t rank = form.asFactor != 0 && form.rank >= 1 ? form.rank : w;
  // The block sits behind 3 w^2 doubles of scratch, so `work` must hold 3 w^2 + w (w + 1) / 2: for
  // w = 3, 27 and then 6.
  double* packed = work + 3 * int64_t{w} * w;
  // The predefined items use their scalar and diagonal values as variances (no squaring).
  parmderiv::optionBlockDerivative(form, w, rank, false, record, values, packed, work);
  int32_t copies = 1;
  int32_t start = record.firstStateIndex;
  // Slope states come right after the w level states and get a single block.
  if (slope != 0) {
    start += w;
  } else {
    copies =
        sspCovarianceCopyCount(item.kind, item.harmonicCount, item.harmonics, item.seasonLength);
  }
  // With start 4, w = 2 and 3 copies the blocks begin at states 4, 6 and 8.
  for (int32_t c = 0; c < copies; ++c) sspPackedInsertBlock(target, start + c * w, packed, w);
}

}  // namespace ssm
