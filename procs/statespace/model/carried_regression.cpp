// The regression columns that reach the observation values through states whose fixed
// transition carries their inputs.
#include "procs/statespace/model/carried_regression.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"

namespace ssm {
namespace {

// The number of values the form gives a block of `width` states (0: a form without values).
int64_t transitionValueCount(int32_t form, int32_t width) {
  switch (form) {
    case kSspFormIdentity:
      return 1;
    case kSspFormDiagonal:
      return width;
    case kSspFormFull:
      return int64_t{width} * width;
    default:
      // The count 0 makes sspCarriesInputs refuse a block of any other form.
      return 0;
  }
}

// T of the block, width x width row by row.
std::vector<double> denseTransition(const SspCarriedBlockView& b) {
  const int64_t k = b.width;
  std::vector<double> T(static_cast<size_t>(k * k), 0.0);
  for (int64_t i = 0; i < k; ++i)
    for (int64_t j = 0; j < k; ++j) {
      double v = 0.0;
      if (b.transitionForm == kSspFormIdentity)
        v = i == j ? b.transitionValues[0] : 0.0;
      else if (b.transitionForm == kSspFormDiagonal)
        v = i == j ? b.transitionValues[i] : 0.0;
      else
        v = b.transitionValues[i * k + j];
      T[static_cast<size_t>(i * k + j)] = v;
    }
  return T;
}

// The comparison is exact because a true result lets addTransition skip the product: a diagonal
// value of 1.0000001 must still be multiplied in. A diagonal or full T that holds the identity's
// numbers passes too.
bool isIdentity(const std::vector<double>& T, int32_t width) {
  for (int64_t i = 0; i < width; ++i)
    for (int64_t j = 0; j < width; ++j)
      if (T[static_cast<size_t>(i * width + j)] != (i == j ? 1.0 : 0.0)) return false;
  return true;
}

}  // namespace

bool sspCarriesInputs(const SspCarriedBlockView& block) {
  if (!block.hasInputs || block.width < 1) return false;
  // The null test has to come before the checks below, which read the values.
  if (!block.transitionFixed || block.transitionValues == nullptr || !block.transitionConstant ||
      !block.transitionParameterFree)
    return false;
  if (block.kind == kSspStateRandomWalk)
    return block.transitionForm == kSspFormIdentity && block.transitionValues[0] == 1.0;
  if (block.kind != kSspStateGeneral) return false;
  const int64_t count = transitionValueCount(block.transitionForm, block.width);
  if (count == 0) return false;
  for (int64_t k = 0; k < count; ++k) {
    const double v = block.transitionValues[k];
    // One missing or infinite value in T would spread through the sums at every later time point,
    // so the whole block is refused.
    if (rtIsMissing(v) || !std::isfinite(v)) return false;
  }
  return true;
}

SspCarriedRegression::SspCarriedRegression(int32_t stateDim, int32_t augDim,
                                           const std::vector<SspCarriedBlockView>& blocks)
    : stateDim_(stateDim), augDim_(augDim) {
  carried_.assign(static_cast<size_t>(std::max(stateDim_, 0)), 0);
  for (const SspCarriedBlockView& view : blocks) {
    // Every later index into carried_ and sums_ relies on this range check; a block that reaches
    // outside the states is left out entirely.
    if (view.firstState < 0 || view.width < 1 || view.firstState + view.width > stateDim_) continue;
    Block block;
    block.first = view.firstState;
    block.width = view.width;
    block.T = denseTransition(view);
    block.identity = isIdentity(block.T, view.width);
    std::fill_n(carried_.begin() + view.firstState, view.width, uint8_t{1});
    blocks_.push_back(std::move(block));
  }
  sums_.assign(static_cast<size_t>(std::max(stateDim_, 0)) * static_cast<size_t>(width()), 0.0);
}

// Moves the sums from one time point to the next, so it must run once per time point and not once
// per row. With T = 0.5 and a W value of 1 each time, the sum goes 1, 1.5, 1.75.
void SspCarriedRegression::addTransition(const double* w, const double* input) {
  const auto add = [](double& sum, double value) {
    // A missing value added here would make the running sum missing for the rest of the run.
    if (!rtIsMissing(value)) sum += value;
  };
  const int32_t columns = width();
  for (const Block& block : blocks_) {
    double* rows = sums_.data() + static_cast<size_t>(block.first) * columns;
    if (!block.identity) {
      // C_t = T C_{t-1} (+ W_t below), the block's rows only.
      product_.resize(static_cast<size_t>(block.width) * columns);
      ssnMatMul(product_.data(), block.T.data(), rows, block.width, block.width, columns);
      std::copy(product_.begin(), product_.end(), rows);
    }
    for (int32_t s = block.first; s < block.first + block.width; ++s) {
      double* row = sums_.data() + static_cast<size_t>(s) * columns;
      // W and the state input are added after the product, as this time point's inputs are not
      // multiplied by T until the next one.
      if (w != nullptr)
        for (int32_t j = 0; j < augDim_; ++j) add(row[j], w[int64_t{s} * augDim_ + j]);
      if (input != nullptr) add(row[augDim_], input[s]);
    }
  }
}

// With augDim 1, x = 5, and z = 2 on a carried state whose sums are (3, 1), the row becomes 5 + 2
// * 3 = 11 and 0 + 2 * 1 = 2.
void SspCarriedRegression::writeRow(const double* z, const double* x, double* out) const {
  for (int32_t j = 0; j < augDim_; ++j) out[j] = x != nullptr ? x[j] : 0.0;
  out[augDim_] = 0.0;
  if (z == nullptr) return;
  for (int32_t i = 0; i < stateDim_; ++i) {
    // States outside the carried blocks have rows that stay 0, so skipping them changes nothing.
    if (carried_[static_cast<size_t>(i)] == 0 || z[i] == 0.0) continue;
    const double* row = sums_.data() + static_cast<size_t>(i) * width();
    for (int32_t j = 0; j < width(); ++j) out[j] += z[i] * row[j];
  }
}

}  // namespace ssm
