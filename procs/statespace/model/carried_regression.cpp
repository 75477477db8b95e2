// The regression columns that reach the observation values through states the transition
// carries unchanged.
#include "procs/statespace/model/carried_regression.h"

#include <utility>

#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace ssm {

bool sspCarriesInputs(const SspCarriedBlockView& block) {
  if (!block.hasInputs) return false;
  if (block.kind != kSspStateGeneral && block.kind != kSspStateRandomWalk) return false;
  return block.transitionForm == kSspFormIdentity && block.transitionFixed &&
         block.transitionValues != nullptr && block.transitionValues[0] == 1.0 &&
         block.transitionConstant && block.transitionParameterFree;
}

SspCarriedRegression::SspCarriedRegression(int32_t stateDim, int32_t augDim,
                                           std::vector<uint8_t> carried)
    : stateDim_(stateDim), augDim_(augDim), carried_(std::move(carried)) {
  carried_.resize(static_cast<size_t>(stateDim_), 0);
  sums_.assign(static_cast<size_t>(stateDim_) * static_cast<size_t>(width()), 0.0);
}

void SspCarriedRegression::addTransition(const double* w, const double* input) {
  const auto add = [](double& sum, double value) {
    if (!rtIsMissing(value)) sum += value;
  };
  for (int32_t i = 0; i < stateDim_; ++i) {
    if (carried_[static_cast<size_t>(i)] == 0) continue;
    double* row = sums_.data() + static_cast<size_t>(i) * width();
    if (w != nullptr)
      for (int32_t j = 0; j < augDim_; ++j) add(row[j], w[int64_t{i} * augDim_ + j]);
    if (input != nullptr) add(row[augDim_], input[i]);
  }
}

void SspCarriedRegression::writeRow(const double* z, const double* x, double* out) const {
  for (int32_t j = 0; j < augDim_; ++j) out[j] = x != nullptr ? x[j] : 0.0;
  out[augDim_] = 0.0;
  if (z == nullptr) return;
  for (int32_t i = 0; i < stateDim_; ++i) {
    if (carried_[static_cast<size_t>(i)] == 0 || z[i] == 0.0) continue;
    const double* row = sums_.data() + static_cast<size_t>(i) * width();
    for (int32_t j = 0; j < width(); ++j) out[j] += z[i] * row[j];
  }
}

}  // namespace ssm
