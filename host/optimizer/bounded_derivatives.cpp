// Finite-difference derivatives and packed symmetric-matrix helpers of the host's bounded
// optimizers.
#include "host/optimizer/bounded_derivatives.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "statespace/dense_algebra.h"

namespace host {
namespace {

size_t at(int32_t i, int32_t j) {
  return i >= j ? size_t(i) * size_t(i + 1) / 2 + size_t(j) : size_t(j) * size_t(j + 1) / 2 + i;
}

std::vector<double> unpack(int32_t n, const double* packed) {
  std::vector<double> full(size_t(n) * size_t(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) full[size_t(i) * n + j] = packed[at(i, j)];
  return full;
}

// The size coordinate i's difference step is relative to.
double stepSize(const double* unit, int32_t i, double x) {
  return std::max(unit != nullptr ? unit[i] : 1.0, std::fabs(x));
}

}  // namespace

int32_t differenceGradient(int32_t n, const double* lower, const double* upper, const double* x,
                           const ObjectiveAt& objective, std::vector<double>& point,
                           double* gradient, const double* unit) {
  point.assign(x, x + n);
  double f0 = 0.0;
  if (int32_t status = objective(point.data(), &f0); status != 0) return status;
  for (int32_t i = 0; i < n; ++i) {
    const double h = kDifferenceGradientStep * stepSize(unit, i, x[i]);
    double f1 = 0.0, f2 = 0.0;
    int32_t status = 0;
    if (x[i] + h <= upper[i] && x[i] - h >= lower[i]) {
      point[i] = x[i] + h;
      status = objective(point.data(), &f1);
      point[i] = x[i] - h;
      if (status == 0) status = objective(point.data(), &f2);
      gradient[i] = (f1 - f2) / (2.0 * h);
    } else {
      const double step = x[i] + 2.0 * h <= upper[i] ? h : -h;
      if (!(x[i] + 2.0 * step >= lower[i] && x[i] + 2.0 * step <= upper[i])) {
        gradient[i] = 0.0;  // the box is narrower than the steps: nothing to measure
        continue;
      }
      point[i] = x[i] + step;
      status = objective(point.data(), &f1);
      point[i] = x[i] + 2.0 * step;
      if (status == 0) status = objective(point.data(), &f2);
      gradient[i] = (-3.0 * f0 + 4.0 * f1 - f2) / (2.0 * step);
    }
    point[i] = x[i];
    if (status != 0) return status;
  }
  return 0;
}

int32_t secondDerivativesFromGradients(int32_t n, const double* lower, const double* upper,
                                       const double* x, double step, const GradientAt& gradient,
                                       std::vector<double>& packed, const double* unit) {
  std::vector<double> point(x, x + n);
  std::vector<double> gUp(static_cast<size_t>(n)), gDown(static_cast<size_t>(n));
  std::vector<double> full(size_t(n) * size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const double h = step * stepSize(unit, i, x[i]);
    const double up = std::min(x[i] + h, upper[i]);
    const double down = std::max(x[i] - h, lower[i]);
    double value = 0.0;
    point[i] = up;
    int32_t status = gradient(point.data(), &value, gUp.data());
    point[i] = down;
    if (status == 0) status = gradient(point.data(), &value, gDown.data());
    point[i] = x[i];
    if (status != 0) return status;
    for (int32_t j = 0; j < n; ++j)
      full[size_t(i) * n + j] = up > down ? (gUp[j] - gDown[j]) / (up - down) : 0.0;
  }
  packed.assign(size_t(n) * (n + 1) / 2, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j)
      packed[at(i, j)] = 0.5 * (full[size_t(i) * n + j] + full[size_t(j) * n + i]);
  return 0;
}

namespace {

// Whether a packed symmetric matrix is positive definite with every pivot of its Cholesky
// factor above `tolerance` times its diagonal element: no coordinate is, to that tolerance, a
// combination of the others.
// The Cholesky factor L (lower, full storage) of a packed symmetric matrix, A = L L'. Each
// pivot must exceed `relativePivot` times its own diagonal element: the ratio does not change
// when the coordinates are rescaled, so that a variance near 1e-6 beside one near 1e4
// (diagonals 1e12 and 1e-7 apart) is not taken for a singular direction. False when a pivot
// fails.
bool choleskyFactor(int32_t n, const std::vector<double>& packed, double relativePivot,
                    std::vector<double>& l) {
  l.assign(size_t(n) * size_t(n), 0.0);
  SsnCholeskyOptions options;
  options.output = SsnStorage::kDense;
  options.relativeTolerance = relativePivot;
  options.requireFinite = true;
  return ssnCholesky(packed.data(), l.data(), n, options) == 0;
}

bool clearlyPositiveDefinite(int32_t n, const std::vector<double>& packed, double tolerance) {
  std::vector<double> l;
  return choleskyFactor(n, packed, tolerance, l);
}

// The forward matrix is trusted when it is positive definite with a margin far above its own
// error (about the step, relative): its inverse, the covariance the caller wants, then does not
// hinge on that error.
constexpr double kForwardPivotTolerance = 1e-6;

}  // namespace

int32_t secondDerivativesAroundX(int32_t n, const double* lower, const double* upper,
                                 const double* x, double step, GradientDifferences differences,
                                 const GradientAt& gradient, std::vector<double>& packed,
                                 const double* unit, bool haveGx, double* f, double* gx) {
  std::vector<double> point(x, x + n);
  // Row i holds the gradient at the far end of column i (up) and row n + i at its near end
  // (down); an end at x itself is filled from the gradient at x once it is known.
  std::vector<double> ends(size_t(2) * size_t(n) * size_t(n));
  std::vector<double> up(static_cast<size_t>(n)), down(static_cast<size_t>(n));
  std::vector<uint8_t> evaluated(size_t(2) * size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const double h = step * stepSize(unit, i, x[i]);
    up[i] = std::min(x[i] + h, upper[i]);
    down[i] = std::max(x[i] - h, lower[i]);
  }
  // The gradient at each end of the columns that are not yet known, x itself excepted.
  auto evaluateEnds = [&](bool forward) -> int32_t {
    for (int32_t i = 0; i < n; ++i) {
      if (!(up[i] > down[i])) continue;  // the box is narrower than the steps: zeros
      for (const bool far : {true, false}) {
        const size_t row = far ? size_t(i) : size_t(n + i);
        const double at = far ? up[i] : down[i];
        // Forwards, a column differences against x: upwards, or downwards on an upper bound.
        if (forward && (far ? !(up[i] > x[i]) : up[i] > x[i])) continue;
        if (at == x[i] || evaluated[row]) continue;
        point[i] = at;
        double value = 0.0;
        const int32_t status = gradient(point.data(), &value, ends.data() + row * size_t(n));
        point[i] = x[i];
        if (status != 0) return status;
        evaluated[row] = 1;
      }
    }
    return 0;
  };
  auto form = [&](bool forward) {
    std::vector<double> full(size_t(n) * size_t(n), 0.0);
    for (int32_t i = 0; i < n; ++i) {
      if (!(up[i] > down[i])) continue;
      double hi = up[i], lo = down[i];
      if (forward) (up[i] > x[i] ? lo : hi) = x[i];
      const double* gUp = hi == x[i] ? gx : ends.data() + size_t(i) * n;
      const double* gDown = lo == x[i] ? gx : ends.data() + size_t(n + i) * n;
      for (int32_t j = 0; j < n; ++j) full[size_t(i) * n + j] = (gUp[j] - gDown[j]) / (hi - lo);
    }
    packed.assign(size_t(n) * (n + 1) / 2, 0.0);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j)
        packed[at(i, j)] = 0.5 * (full[size_t(i) * n + j] + full[size_t(j) * n + i]);
  };
  const bool forward = differences == GradientDifferences::kForward;
  if (int32_t status = evaluateEnds(forward); status != 0) return status;
  if (!haveGx) {
    if (int32_t status = gradient(x, f, gx); status != 0) return status;
  }
  form(forward);
  if (!forward || clearlyPositiveDefinite(n, packed, kForwardPivotTolerance)) return 0;
  // Not clearly definite: the other ends as well, and the central matrix (the gradients already
  // at hand are those central differences use). The gradient at x is known: x is evaluated
  // last once more for the objective alone, which leaves the callbacks at x.
  if (int32_t status = evaluateEnds(false); status != 0) return status;
  if (!haveGx) {
    double value = 0.0;
    if (int32_t status = gradient(x, &value, nullptr); status != 0) return status;
  }
  form(false);
  return 0;
}

double projectedGradientNorm(int32_t n, const double* lower, const double* upper, const double* x,
                             const double* g) {
  double largest = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] <= lower[i] && g[i] > 0.0) continue;
    if (x[i] >= upper[i] && g[i] < 0.0) continue;
    largest = std::max(largest, std::fabs(g[i]));
  }
  return largest;
}

// Cyclic Jacobi: each rotation zeroes one off-diagonal pair; the sweeps end when what is left
// off the diagonal is negligible against the diagonal.
void symmetricEigenvalues(int32_t n, const double* packed, double* eigenvalues,
                          int32_t* dominantCoordinate) {
  std::vector<double> a = unpack(n, packed);
  std::vector<double> v(size_t(n) * size_t(n), 0.0);
  for (int32_t i = 0; i < n; ++i) v[size_t(i) * n + i] = 1.0;
  auto A = [&](int32_t i, int32_t j) -> double& { return a[size_t(i) * n + j]; };
  for (int32_t sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      diagonal += A(i, i) * A(i, i);
      for (int32_t j = i + 1; j < n; ++j) off += A(i, j) * A(i, j);
    }
    if (off <= 1e-30 * diagonal || off == 0.0) break;
    for (int32_t p = 0; p < n; ++p) {
      for (int32_t q = p + 1; q < n; ++q) {
        if (A(p, q) == 0.0) continue;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
        const double t =
            (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int32_t k = 0; k < n; ++k) {  // columns p and q
          const double akp = A(k, p), akq = A(k, q);
          A(k, p) = c * akp - s * akq;
          A(k, q) = s * akp + c * akq;
        }
        for (int32_t k = 0; k < n; ++k) {  // rows p and q
          const double apk = A(p, k), aqk = A(q, k);
          A(p, k) = c * apk - s * aqk;
          A(q, k) = s * apk + c * aqk;
        }
        for (int32_t k = 0; k < n; ++k) {
          double& vkp = v[size_t(k) * n + p];
          double& vkq = v[size_t(k) * n + q];
          const double first = vkp, second = vkq;
          vkp = c * first - s * second;
          vkq = s * first + c * second;
        }
      }
    }
  }
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t i, int32_t j) { return A(i, i) < A(j, j); });
  for (int32_t j = 0; j < n; ++j) {
    const int32_t column = order[size_t(j)];
    eigenvalues[j] = A(column, column);
    int32_t dominant = 0;
    for (int32_t i = 1; i < n; ++i)
      if (std::fabs(v[size_t(i) * n + column]) > std::fabs(v[size_t(dominant) * n + column]))
        dominant = i;
    dominantCoordinate[j] = dominant;
  }
}

bool invertPositiveDefinite(int32_t n, std::vector<double>& packed) {
  std::vector<double> l;
  if (!choleskyFactor(n, packed, 1e-14, l)) return false;
  // W = L^{-1} (lower), column j the solve of L w = e_j, then A^{-1} = W' W.
  std::vector<double> w(size_t(n) * size_t(n), 0.0), column(static_cast<size_t>(n));
  SsnTriangularSolveOptions lower;
  lower.storage = SsnStorage::kDense;
  lower.triangle = SsnTriangle::kLower;
  for (int32_t j = 0; j < n; ++j) {
    std::fill(column.begin(), column.end(), 0.0);
    column[static_cast<size_t>(j)] = 1.0;
    ssnTriangularSolve(l.data(), n, column.data(), lower);
    for (int32_t i = j; i < n; ++i) w[size_t(i) * n + j] = column[static_cast<size_t>(i)];
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int32_t k = i; k < n; ++k) s += w[size_t(k) * n + i] * w[size_t(k) * n + j];
      packed[at(i, j)] = s;
    }
  return true;
}

}  // namespace host
