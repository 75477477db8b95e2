// Givens rotations of the pre-collapse rows into the square-root form of the diffuse sums.
#include "statespace/diffuse_residual.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "statespace/dense_algebra.h"
#include "statespace/filter_records.h"

namespace {

// A pivot of S below this fraction of its diagonal is taken for rounding of a column that the
// observations so far do not determine: its row of R and its z start at zero.
constexpr double kPivotFraction = 0x1p-40;
// A derivative of a sum below this fraction of its terms' size is taken for rounding of 0.
constexpr double kDerivativeRounding = 0x1p-30;

int64_t packedIndex(int32_t i, int32_t j) { return int64_t{i} * (i + 1) / 2 + j; }

}  // namespace

bool DiffuseResidualRotation::calledFor(const double* E, int32_t b, double v, double F,
                                        double errorUnit) {
  if (!(v * v >= kStartRatio * F * errorUnit)) return false;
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

namespace {

// The derivatives of a row's rotations, when they are carried: those of R, z, the row and its y.
struct RowDerivatives {
  double* dR;
  double* dz;
  double* drow;
  double dy;
};

// Rotates the row [row y] into R (b by b, upper) and z: for each nonzero entry the Givens rotation
// of (R_jj, row_j) onto R's diagonal (Golub and Van Loan 5.1.8). Gives what the row leaves of y.
// With derivatives: c = cos theta and s = sin theta for theta the angle of (R_jj, row_j), so
// dc = -s d theta, ds = c d theta with d theta = (c d row_j - s dR_jj) / r, and each rotated pair
// (t, x) -> (c t + s x, c x - s t) moves by the rotation of (dt, dx) plus d theta times
// (x', -t') of its new values. An entry that is already 0 is the identity rotation (r = R_jj),
// whose angle still moves when the entry's derivative does not vanish. Gives false where the
// derivatives do not exist or are rounding: an entry 0 against a zero R_jj whose derivative is
// not 0 (the values nearby jump), and a rotation whose r is rounding of the row and R (its angle's
// derivative d theta, divided by r, is then noise).
bool rotateRow(int32_t b, double* R, double* z, double* row, double& y, RowDerivatives* d) {
  const size_t n = static_cast<size_t>(b);
  bool differentiable = true;
  double size = 0.0;
  if (d != nullptr)
    for (int32_t j = 0; j < b; ++j)
      size = std::max({size, std::fabs(row[j]), R[static_cast<size_t>(j) * n + j]});
  for (int32_t j = 0; j < b; ++j) {
    const double e = row[j];
    double* Rj = R + static_cast<size_t>(j) * n;
    if (e == 0.0) {
      if (d == nullptr) continue;
      if (!(Rj[j] > 0.0)) {
        if (d->drow[j] != 0.0) differentiable = false;
        continue;
      }
      double* dRj = d->dR + static_cast<size_t>(j) * n;
      const double dTheta = d->drow[j] / Rj[j];
      d->drow[j] = 0.0;
      for (int32_t k = j + 1; k < b; ++k) {
        const double dt = dRj[k];
        dRj[k] = dt + dTheta * row[k];
        d->drow[k] -= dTheta * Rj[k];
      }
      const double dt = d->dz[j];
      d->dz[j] = dt + dTheta * y;
      d->dy -= dTheta * z[j];
      continue;
    }
    const double r = std::hypot(Rj[j], e);
    const double c = Rj[j] / r;
    const double s = e / r;
    double dTheta = 0.0;
    double* dRj = nullptr;
    if (d != nullptr) {
      if (!(r > kPivotFraction * size)) differentiable = false;
      dRj = d->dR + static_cast<size_t>(j) * n;
      dTheta = (c * d->drow[j] - s * dRj[j]) / r;
      dRj[j] = c * dRj[j] + s * d->drow[j];
      d->drow[j] = 0.0;
    }
    Rj[j] = r;
    row[j] = 0.0;
    for (int32_t k = j + 1; k < b; ++k) {
      const double t = Rj[k];
      Rj[k] = c * t + s * row[k];
      row[k] = c * row[k] - s * t;
      if (d != nullptr) {
        const double dt = dRj[k];
        dRj[k] = c * dt + s * d->drow[k] + dTheta * row[k];
        d->drow[k] = c * d->drow[k] - s * dt - dTheta * Rj[k];
      }
    }
    const double t = z[j];
    z[j] = c * t + s * y;
    y = c * y - s * t;
    if (d != nullptr) {
      const double dt = d->dz[j];
      d->dz[j] = c * dt + s * d->dy + dTheta * y;
      d->dy = c * d->dy - s * dt - dTheta * z[j];
    }
  }
  return differentiable;
}

}  // namespace

void DiffuseResidualRotation::add(const double* E, double v, double F) {
  if (state_ != State::kActive) return;
  const double w = 1.0 / std::sqrt(F);
  for (int32_t j = 0; j < b_; ++j) row_[j] = E[j] * w;
  double y = v * w;
  rotateRow(b_, R_.data(), z_.data(), row_.data(), y, nullptr);
  rho_ += y * y;
}

void DiffuseResidualRotation::takeStepSnapshot(int32_t time) {
  stepTime_ = time;
  stepRows_.clear();
  std::copy(R_.begin(), R_.end(), stepR_.begin());
  std::copy(z_.begin(), z_.end(), stepZ_.begin());
}

void DiffuseResidualRotation::startAt(int32_t time, int32_t index, int32_t b,
                                      const FilterTotals& totals) {
  if (state_ != State::kOff || b < 1) return;
  const size_t n = static_cast<size_t>(b);
  try {
    stepR_.assign(n * n, 0.0);
    stepZ_.assign(n, 0.0);
    stepRows_.reserve(4);
    if (elementCount_ > 0) {
      derivatives_.assign(static_cast<size_t>(elementCount_) * (n * n + n + 3), 0.0);
      replayR_.assign(n * n, 0.0);
      replayZ_.assign(n, 0.0);
      replayRow_.assign(n, 0.0);
      replayDrow_.assign(n, 0.0);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  start(b, totals);
  if (state_ != State::kActive) return;
  startTime_ = time;
  startIndex_ = index;
  takeStepSnapshot(time);
}

void DiffuseResidualRotation::addAt(int32_t time, int32_t index, const double* E, double v,
                                    double F) {
  if (state_ != State::kActive) return;
  if (time != stepTime_) takeStepSnapshot(time);
  try {
    stepRows_.push_back(index);
  } catch (const std::bad_alloc&) {
    derivatives_.clear();  // the derivative cannot follow: the sums' is kept
  }
  add(E, v, F);
}

bool DiffuseResidualRotation::rotated(int32_t time, int32_t index) const {
  return state_ != State::kOff && time == stepTime_ &&
         std::find(stepRows_.begin(), stepRows_.end(), index) != stepRows_.end();
}

void DiffuseResidualRotation::startDerivative(int32_t element, const double* dS, const double* ds) {
  if (!derives(element)) return;
  // S = R'R with R = L' from the start (stepR_, the step's snapshot): differentiating
  // L_jj^2 = S_jj - sum_i<j L_ji^2 and L_jj L_kj = S_kj - sum_i<j L_ki L_ji column by column, and
  // L z = s; a column without a pivot keeps R's row and z at zero, and so their derivatives.
  const size_t n = static_cast<size_t>(b_);
  const double* R = stepR_.data();
  const double* z = stepZ_.data();
  double* dR = elementDerivatives(element);
  double* dz = dR + n * n;
  const auto packed = [](size_t i, size_t j) { return i * (i + 1) / 2 + j; };
  // The sums' derivatives are rounded to their largest entries' eps at best.
  double dSSize = 0.0, dsSize = 0.0;
  for (size_t k = 0; k < n * (n + 1) / 2; ++k) dSSize = std::max(dSSize, std::fabs(dS[k]));
  for (size_t k = 0; k < n; ++k) dsSize = std::max(dsSize, std::fabs(ds[k]));
  double dzz = 0.0;
  bool differentiable = true;
  for (size_t j = 0; j < n; ++j) {
    const double pivot = R[j * n + j];
    if (!(pivot > 0.0)) {
      // A column that the rows so far leave undetermined keeps R's row and z at zero while the
      // sums' derivative keeps it undetermined: the derivative of its Schur complement, of its
      // column and of its right-hand side vanish (else the pivot's derivative is infinite).
      const auto vanishes = [](double value, double size) {
        return std::fabs(value) <= kDerivativeRounding * size;
      };
      double diagonal = dS[packed(j, j)], size = dSSize;
      for (size_t i = 0; i < j; ++i) {
        diagonal -= 2.0 * R[i * n + j] * dR[i * n + j];
        size += 2.0 * std::fabs(R[i * n + j] * dR[i * n + j]);
      }
      if (!vanishes(diagonal, size)) differentiable = false;
      for (size_t k = j + 1; k < n; ++k) {
        double off = dS[packed(k, j)], offSize = dSSize;
        for (size_t i = 0; i < j; ++i) {
          const double term = dR[i * n + k] * R[i * n + j] + R[i * n + k] * dR[i * n + j];
          off -= term;
          offSize += std::fabs(term);
        }
        if (!vanishes(off, offSize)) differentiable = false;
      }
      double right = ds[j], rightSize = dsSize;
      for (size_t i = 0; i < j; ++i) {
        const double term = dR[i * n + j] * z[i] + R[i * n + j] * dz[i];
        right -= term;
        rightSize += std::fabs(term);
      }
      if (!vanishes(right, rightSize)) differentiable = false;
      continue;
    }
    double diagonal = dS[packed(j, j)];
    for (size_t i = 0; i < j; ++i) diagonal -= 2.0 * R[i * n + j] * dR[i * n + j];
    const double dPivot = diagonal / (2.0 * pivot);
    dR[j * n + j] = dPivot;
    for (size_t k = j + 1; k < n; ++k) {
      double sum = dS[packed(k, j)] - R[j * n + k] * dPivot;
      for (size_t i = 0; i < j; ++i)
        sum -= dR[i * n + k] * R[i * n + j] + R[i * n + k] * dR[i * n + j];
      dR[j * n + k] = sum / pivot;
    }
    double sum = ds[j] - dPivot * z[j];
    for (size_t i = 0; i < j; ++i) sum -= dR[i * n + j] * z[i] + R[i * n + j] * dz[i];
    dz[j] = sum / pivot;
    dzz += z[j] * dz[j];
  }
  // rho = q - z'z at the start.
  dz[n] = -2.0 * dzz;
  dz[n + 2] = differentiable ? 1.0 : 0.0;
}

void DiffuseResidualRotation::addDerivative(int32_t element, const double* E, double v, double F,
                                            const double* dE, double dv, double dF,
                                            double plainTerm) {
  if (!derives(element)) return;
  const size_t n = static_cast<size_t>(b_);
  if (element != replayElement_ || stepTime_ != replayTime_) {
    replayElement_ = element;
    replayTime_ = stepTime_;
    std::copy(stepR_.begin(), stepR_.end(), replayR_.begin());
    std::copy(stepZ_.begin(), stepZ_.end(), replayZ_.begin());
  }
  double* dR = elementDerivatives(element);
  double* dz = dR + n * n;
  // The row [E v] / sqrt(F) and its derivative, d F^(-1/2) = -F^(-1/2) dF / (2F).
  const double w = 1.0 / std::sqrt(F);
  const double dw = -0.5 * dF / F * w;
  for (int32_t j = 0; j < b_; ++j) {
    replayRow_[j] = E[j] * w;
    replayDrow_[j] = dE[j] * w + E[j] * dw;
  }
  RowDerivatives d{dR, dz, replayDrow_.data(), dv * w + v * dw};
  double y = v * w;
  if (!rotateRow(b_, replayR_.data(), replayZ_.data(), replayRow_.data(), y, &d)) dz[n + 2] = 0.0;
  dz[n] += 2.0 * y * d.dy;
  dz[n + 1] += plainTerm;
}

bool DiffuseResidualRotation::derivativeHolds(int32_t element) const {
  return derives(element) && elementDerivatives(element)[int64_t{b_} * b_ + b_ + 2] == 1.0;
}

double DiffuseResidualRotation::residualDerivative(int32_t element) const {
  return derives(element) ? elementDerivatives(element)[int64_t{b_} * b_ + b_] : 0.0;
}

double DiffuseResidualRotation::rotatedRowsTerm(int32_t element) const {
  return derives(element) ? elementDerivatives(element)[int64_t{b_} * b_ + b_ + 1] : 0.0;
}
