// The steps that place one STATE block with state elements, in the order both run paths take
// them. The block's kind decides its transition rows and their parameters (a cycle numbers its
// damping and period first, a VARMA block its coefficients), then its disturbance covariance
// (for the predefined kinds with its copies in the initial covariance, for the local linear
// kind with the slope's block) and, for a general block, its COV1 block; so the built-in
// parameters are numbered in this order on both paths. After them come a general block's state
// input, the initial mean and diffuse loading, the zero initial variance of each diffuse state
// nothing else gave one, and last the starts of a cycle's damping and period that program
// symbols hold. The paths keep their blocks in different records; each gives the steps a small
// view of the block and the hooks that write it.
#pragma once

#include <cstdint>

namespace ssm {

// A STATE block as the steps see it: whether it is a general block (its own T, COV and COV1)
// or a cycle, and whether its diffuse states start from the unit loading alone (diffuse
// columns, none of them from W=), so that P0's missing diagonal there is zero.
struct SspStateBlockView {
  bool general = false;
  bool cycle = false;
  bool diffuseStart = false;
};

// Places one STATE block. `Steps` gives the hooks, each writing its part and giving 0 or its
// status:
//   int32_t transition(), disturbanceCovariance(), initialCovariance() (general blocks only),
//   stateInput() (general blocks only), startValues() (initial mean, diffuse loading);
//   void zeroMissingInitialDiagonal(), cycleStarts().
// 0, or the first hook's non-zero status (the later steps are then not taken).
template <class Steps>
int32_t sspPlaceStateBlock(const SspStateBlockView& block, Steps& steps) {
  int32_t status = steps.transition();
  if (status == 0) status = steps.disturbanceCovariance();
  if (status == 0 && block.general) status = steps.initialCovariance();
  if (status == 0 && block.general) status = steps.stateInput();
  if (status == 0) status = steps.startValues();
  if (status != 0) return status;
  if (block.diffuseStart) steps.zeroMissingInitialDiagonal();
  if (block.cycle) steps.cycleStarts();
  return 0;
}

}  // namespace ssm
