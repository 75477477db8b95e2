// The simulated likelihood of `vxvetch`.
#include "host/sampler/simulated_likelihood.h"

#include <algorithm>
#include <cmath>

namespace host {

// Averages each subject's likelihood over weighted random draws and returns the negative log of
// the product over subjects, with optional gradient and outer product. prepare checks the design,
// copies its arrays and groups observations by subject; evaluate may follow only after it returned
// true, since a failed call can leave the members half replaced. For each draw, evaluate builds
// the random coefficients, sums the callback's values over the subject's observations, then
// combines the draws. Its work arrays are members, so one object cannot run two evaluations at
// once.
bool SimulatedLikelihood::prepare(const MixedModelDesign& d) {
  if (d.observationCount < 0 || d.subjectCount < 0 || d.dimension < 0 || d.elementCount < 0 ||
      d.drawCount <= 0 || (d.observationCount > 0 && d.subjectOf == nullptr) ||
      (d.dimension > 0 && (d.regressors == nullptr || d.normals == nullptr)) ||
      (d.elementCount > 0 && (d.elementRow == nullptr || d.elementColumn == nullptr)) ||
      d.drawWeights == nullptr)
    return false;
  dimension_ = d.dimension;
  draws_ = d.drawCount;
  shared_ = d.sharedDraws != 0;
  members_.assign(static_cast<size_t>(d.subjectCount), {});
  for (int32_t i = 0; i < d.observationCount; ++i) {
    const int32_t s = d.subjectOf[i];
    if (s < 0 || s >= d.subjectCount) return false;
    members_[static_cast<size_t>(s)].push_back(i);
  }
  const auto q = static_cast<size_t>(d.dimension);
  regressors_.assign(d.regressors, d.regressors + static_cast<size_t>(d.observationCount) * q);
  // Shared draws need one block of points for everybody; otherwise each subject has its own
  // consecutive block, q normals per point.
  const size_t points = shared_ ? static_cast<size_t>(draws_)
                                : static_cast<size_t>(d.subjectCount) * static_cast<size_t>(draws_);
  normals_.assign(d.normals, d.normals + points * q);
  weights_.assign(d.drawWeights, d.drawWeights + draws_);
  rows_.assign(d.elementRow, d.elementRow + d.elementCount);
  columns_.assign(d.elementColumn, d.elementColumn + d.elementCount);
  // Elements must lie on or above the diagonal. With the column bound this keeps both indices
  // inside the q-long vectors that evaluate uses without further checks.
  for (size_t k = 0; k < rows_.size(); ++k)
    if (rows_[k] < 0 || rows_[k] > columns_[k] || columns_[k] >= d.dimension) return false;
  return true;
}

int32_t SimulatedLikelihood::evaluate(MixedEvaluation& e) {
  const int32_t n = e.parameterCount;
  const bool want = e.gradient != nullptr || e.outerProduct != nullptr;
  if (e.gradient != nullptr) std::fill(e.gradient, e.gradient + n, 0.0);
  if (e.outerProduct != nullptr)
    std::fill(e.outerProduct, e.outerProduct + static_cast<int64_t>(n) * (n + 1) / 2, 0.0);
  e.objective = 0;
  const auto q = static_cast<size_t>(dimension_);
  const size_t elements = rows_.size();
  // The active elements' gradient positions: the random index list of every callback.
  std::vector<int32_t> randomIndex;
  std::vector<size_t> activeElement;
  // An element whose position falls outside 0 to n - 1 still shapes the coefficients through its
  // value but gets no derivative.
  for (size_t k = 0; k < elements; ++k)
    if (e.elementIndex[k] >= 0 && e.elementIndex[k] < n) {
      randomIndex.push_back(e.elementIndex[k]);
      activeElement.push_back(k);
    }
  gamma_.assign(q, 0.0);
  logs_.assign(static_cast<size_t>(draws_), 0.0);
  drawGradients_.assign(want ? static_cast<size_t>(draws_) * static_cast<size_t>(n) : 0, 0.0);
  subjectGradient_.assign(want ? static_cast<size_t>(n) : 0, 0.0);
  observationGradient_.assign(want ? static_cast<size_t>(n) : 0, 0.0);
  double* window = want ? observationGradient_.data() : nullptr;

  for (size_t s = 0; s < members_.size(); ++s) {
    const std::vector<int32_t>& members = members_[s];
    // The block of draws is found from s, so skipping an empty subject does not shift those of
    // later ones.
    if (members.empty()) continue;
    for (int32_t r = 0; r < draws_; ++r) {
      const size_t point = shared_ ? static_cast<size_t>(r) : s * draws_ + r;
      const double* u = normals_.data() + point * q;
      // gamma_b = sum over a <= b of C(a, b) u_a: the coefficients' deviations at this draw.
      std::fill(gamma_.begin(), gamma_.end(), 0.0);
      // With C(0,0) = 2, C(0,1) = 0.5, C(1,1) = 1 and u = (1, -1), gamma becomes (2, -0.5).
      for (size_t k = 0; k < elements; ++k)
        gamma_[static_cast<size_t>(columns_[k])] += e.elementValues[k] * u[rows_[k]];
      double* drawGradient =
          want ? drawGradients_.data() + static_cast<size_t>(r) * static_cast<size_t>(n) : nullptr;
      if (want) std::fill(drawGradient, drawGradient + n, 0.0);
      double sum = 0;
      for (int32_t i : members) {
        const double* x = regressors_.data() + static_cast<size_t>(i) * q;
        double randomPart = 0;
        for (size_t b = 0; b < q; ++b) randomPart += gamma_[b] * x[b];
        if (want) {
          std::fill(window, window + n, 0.0);
          for (size_t a = 0; a < activeElement.size(); ++a) {
            const size_t k = activeElement[a];
            // This is the derivative of randomPart by C(a, b), namely x_b u_a, placed before the
            // call for the callback to use. Positions must differ between elements, because the
            // entry is assigned, not added.
            window[randomIndex[a]] = x[columns_[k]] * u[rows_[k]];
          }
        }
        int32_t status = 0;
        const double value = e.callback(e.context, i, randomPart, window, randomIndex.data(),
                                        static_cast<int32_t>(randomIndex.size()), &status);
        if (status != 0) return 1;
        // Written negated so that NaN is caught too. The draw then gets log likelihood minus
        // infinity and so no share, which makes its unfinished gradient irrelevant.
        if (!(value < 1.3407807929942596e154)) {
          sum = HUGE_VAL;
          break;
        }
        sum += value;
        if (want)
          for (int32_t k = 0; k < n; ++k) drawGradient[k] += window[k];
      }
      logs_[static_cast<size_t>(r)] = -sum;
    }
    // -log sum_r w_r exp(logs_r), formed around the largest term.
    const double top = *std::max_element(logs_.begin(), logs_.end());
    // When every draw was ruled out, top is minus infinity and share - top below would be NaN, so
    // the evaluation ends here with the ceiling as objective.
    if (!std::isfinite(top)) {
      e.objective = 1.3407807929942596e154;
      return 0;
    }
    double total = 0;
    for (int32_t r = 0; r < draws_; ++r) {
      double& share = logs_[static_cast<size_t>(r)];
      // Logs of -1000 and -1002 would both underflow in exp. Relative to the top, with weights
      // 0.5, the shares are 0.5 and about 0.068, and the subject adds 1000 - log(0.568), about
      // 1000.57.
      share = weights_[static_cast<size_t>(r)] * std::exp(share - top);
      total += share;
    }
    e.objective -= top + std::log(total);
    if (!want) continue;
    std::fill(subjectGradient_.begin(), subjectGradient_.end(), 0.0);
    for (int32_t r = 0; r < draws_; ++r) {
      // The gradient of the negative log of the average is the draws' gradients weighted by
      // normalised shares, about 0.88 and 0.12 in that example.
      const double share = logs_[static_cast<size_t>(r)] / total;
      // Besides saving work, this keeps a non-finite gradient of a ruled-out draw from entering as
      // 0 times infinity.
      if (share == 0) continue;
      const double* drawGradient =
          drawGradients_.data() + static_cast<size_t>(r) * static_cast<size_t>(n);
      for (int32_t k = 0; k < n; ++k)
        subjectGradient_[static_cast<size_t>(k)] += share * drawGradient[k];
    }
    if (e.gradient != nullptr)
      for (int32_t k = 0; k < n; ++k) e.gradient[k] += subjectGradient_[static_cast<size_t>(k)];
    if (e.outerProduct != nullptr) {
      double* row = e.outerProduct;
      // Packed lower triangle: i is incremented before it is added to `row`, so row i starts at
      // i(i+1)/2 and entry (2, 1) is element 4. The product is taken per subject, because a
      // subject's observations share their draws.
      for (int32_t i = 0; i < n; ++i, row += i) {
        const double gi = subjectGradient_[static_cast<size_t>(i)];
        if (gi == 0) continue;
        for (int32_t j = 0; j <= i; ++j) row[j] += gi * subjectGradient_[static_cast<size_t>(j)];
      }
    }
  }
  if (e.objective > 1.3407807929942596e154) e.objective = 1.3407807929942596e154;
  return 0;
}

}  // namespace host
