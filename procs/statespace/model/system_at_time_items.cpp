// The single-block parts of sspSystemAtTime: a general block's transition values, and the main
// path's views of a block and its covariance options for the covariance writers both paths
// share (state_cov_blocks.h): a general block's covariance blocks, and the covariance blocks of
// the predefined kinds (WN, RW, LL, CYCLE, SEASON) for a time gap.
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/state_cov_blocks.h"
#include "procs/statespace/model/system_at_time.h"

namespace ssm {

SspStateCovBlock sspStateCovBlockOf(const SspStateDecl& d) {
  SspStateCovBlock block = sspStateCovBlockFields(d);
  block.rho = d.rhoValue;
  return block;
}

SspCovOption sspCovOptionOf(const SspCovarianceSpec& spec) {
  SspCovOption option = sspCovOptionFields(spec);
  option.source = &spec;
  option.symbolValues = [](const void* source, int32_t count, double* out) {
    const auto& s = *static_cast<const SspCovarianceSpec*>(source);
    for (int32_t k = 0; k < count; ++k) out[k] = *s.symbols.items[k]->value;
  };
  return option;
}

void sspItemTransition(const SspStateDecl& item, int32_t withTranspose, SspContext& model) {
  const SspStateDecl& d = item;
  const auto symbolAt = [](const void* source, int32_t index) {
    return *static_cast<const SspStateDecl*>(source)->tSymbols.items[index]->value;
  };
  const SspGeneralTransition values{
      d.tForm, d.tElementCount, d.tValuesFixed != 0, d.tSymbols.count, d.tValues, symbolAt, &d};
  sspWriteGeneralTransition(values, sspTransitionPlaceOf(d), model.model.transition,
                            withTranspose != 0 ? model.model.transitionTransposed : nullptr);
}

void sspItemCovBlock(const SspStateDecl& item, int32_t initial, SspContext& model, double* work) {
  sspWriteOptionCovBlock(sspStateCovBlockOf(item),
                         sspCovOptionOf(initial != 0 ? item.cov1 : item.cov), initial != 0,
                         initial != 0 ? model.model.initialCov : model.model.disturbanceCov, work);
}

void sspItemCovAtGap(const SspStateDecl& item, double gap, int32_t initial, SspContext& model) {
  // Four separate areas of stateDim^2 + stateDim doubles: the k x k values, the dense k x r
  // factor, the packed block and its initial copy. The factor must not share an area with the
  // values: when the block spans the whole state (k = stateDim) the values and the factor
  // together fill 2k^2 doubles, more than one area holds, and the factor would run into the
  // block that F F' is written to while F is still being read.
  const SspCovScratch scratch{sspSystemScratch(model, 0), sspSystemScratch(model, 3),
                              sspSystemScratch(model, 1), sspSystemScratch(model, 2)};
  sspWritePredefinedCovAtGap(sspStateCovBlockOf(item), sspCovOptionOf(item.cov),
                             sspCovOptionOf(item.slopeCov), gap, initial != 0,
                             model.model.disturbanceCov, model.model.initialCov, scratch);
}

}  // namespace ssm
