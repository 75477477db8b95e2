// The PARMS-parameter part of the per-observation refresh: the host compiler keeps, after each
// run of the program, the derivatives of the symbols each parameter's derivative block listed
// (its IRREG variances and its COMP coefficients); they become the observation-variance
// derivatives and the derivative loading rows the gradient filter reads.
#include "procs/statespace/likelihood/prepare_likelihood_parts.h"

#include <algorithm>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/loading_derivatives.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"

namespace ssm::likelihood {

namespace {

const SspBlock* blockOf(const SspContext& c, int32_t parm) {
  if (c.model.parmBlocks == nullptr || parm < 0 || parm >= c.model.parmBlockCount) return nullptr;
  return &c.model.parmBlocks[parm];
}

}  // namespace

void writeVarianceDerivatives(SspContext& context, const SspIrregDecl& irreg, int64_t k) {
  SspContext& c = context;
  if (c.estimation.rowWorkVectors == nullptr || irreg.dependencies[0] == nullptr ||
      irreg.dependencies[1] == nullptr)
    return;
  for (int32_t d = 0; d < irreg.dependencyCount; ++d) {
    const int32_t parm = irreg.dependencies[0][d];
    const SspBlock* block = blockOf(c, parm);
    if (block == nullptr || parm >= c.estimation.parmCount ||
        c.estimation.rowWorkVectors[parm] == nullptr)
      continue;
    const SspDerivValues values =
        parmderiv::fetchValues(*block, block->irregDerivProgram, block->irregDerivKept, c);
    c.estimation.rowWorkVectors[parm][k] = values.at(irreg.dependencies[1][d]);
  }
}

void writeLoadingDerivatives(SspContext& context, const SspObservationRecord& record,
                             int32_t model, int64_t k) {
  SspContext& c = context;
  if (record.derivLoadings == nullptr) return;
  const int32_t m = c.model.stateDim;
  const int32_t parms = std::min(record.parmCount, c.model.parmBlockCount);
  for (int32_t p = 0; p < parms; ++p) {
    const SspBlock* block = blockOf(c, p);
    double* rows = record.derivLoadings[p];
    if (block == nullptr || rows == nullptr || block->modelTermCounts == nullptr ||
        model >= block->modelCount || block->modelTermCounts[model] <= 0)
      continue;
    const SspDerivValues values =
        parmderiv::fetchValues(*block, block->modelDerivProgram, block->modelDerivKept, c);
    const SspLoadingTerms terms{block->modelTermColumns[model], block->modelTermSlots[model],
                                block->modelTermCounts[model]};
    sspWriteLoadingDerivatives(
        terms, [&](int32_t slot) { return values.at(slot); }, rows + k * m, m);
  }
}

}  // namespace ssm::likelihood
