// Givens rotations of the pre-collapse rows into the square-root form of the diffuse sums.
#include "statespace/diffuse_residual.h"

#include <cmath>
#include <new>

#include "statespace/dense_algebra.h"
#include "statespace/filter_records.h"

namespace {

// A pivot of S below this fraction of its diagonal is taken for rounding of a column that the
// observations so far do not determine: its row of R and its z start at zero.
constexpr double kPivotFraction = 0x1p-40;

int64_t packedIndex(int32_t i, int32_t j) { return int64_t{i} * (i + 1) / 2 + j; }

}  // namespace

bool DiffuseResidualRotation::calledFor(const double* E, int32_t b, double v, double F) {
  if (!(v * v >= kStartRatio * F)) return false;
  for (int32_t j = 0; j < b; ++j)
    if (E[j] != 0.0) return true;
  return false;
}

void DiffuseResidualRotation::start(int32_t b, const FilterTotals& totals) {
  if (state_ != State::kOff || b < 1) return;
  const size_t n = static_cast<size_t>(b);
  std::vector<double> factor;
  try {
    R_.assign(n * n, 0.0);
    z_.assign(n, 0.0);
    row_.assign(n, 0.0);
    factor.assign(n * (n + 1) / 2, 0.0);
  } catch (const std::bad_alloc&) {
    return;
  }
  b_ = b;
  // S = L L' with L lower (packed); R = L'.
  SsnCholeskyOptions options;
  options.relativeTolerance = kPivotFraction;
  options.onFailure = SsnFailedPivot::kZeroColumn;
  ssnCholesky(totals.S, factor.data(), b, options);
  for (int32_t j = 0; j < b; ++j)
    for (int32_t k = j; k < b; ++k) R_[static_cast<size_t>(j) * n + k] = factor[packedIndex(k, j)];
  // L z = s; a zero pivot's z stays 0.
  double explained = 0.0;
  for (int32_t j = 0; j < b; ++j) {
    const double pivot = factor[packedIndex(j, j)];
    if (!(pivot > 0.0)) continue;
    double sum = totals.s[j];
    for (int32_t i = 0; i < j; ++i) sum -= factor[packedIndex(j, i)] * z_[i];
    z_[j] = sum / pivot;
    explained += z_[j] * z_[j];
  }
  rho_ = totals.sumSquaresBefore - explained;
  state_ = State::kActive;
}

void DiffuseResidualRotation::add(const double* E, double v, double F) {
  if (state_ != State::kActive) return;
  const size_t n = static_cast<size_t>(b_);
  const double w = 1.0 / std::sqrt(F);
  for (int32_t j = 0; j < b_; ++j) row_[j] = E[j] * w;
  double y = v * w;
  for (int32_t j = 0; j < b_; ++j) {
    const double e = row_[j];
    if (e == 0.0) continue;
    double* Rj = R_.data() + static_cast<size_t>(j) * n;
    const double r = std::hypot(Rj[j], e);
    const double c = Rj[j] / r;
    const double s = e / r;
    Rj[j] = r;
    row_[j] = 0.0;
    for (int32_t k = j + 1; k < b_; ++k) {
      const double t = Rj[k];
      Rj[k] = c * t + s * row_[k];
      row_[k] = c * row_[k] - s * t;
    }
    const double t = z_[j];
    z_[j] = c * t + s * y;
    y = c * y - s * t;
  }
  rho_ += y * y;
}
