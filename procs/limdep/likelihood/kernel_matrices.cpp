// Small packed-matrix services of the likelihood kernels and the covariance post-processing: the
// pivoted Cholesky factorisation in place (the numeric library's, with this library's floor on
// the tolerance), the shrinking of a matrix to diagonal dominance, and the correlation matrix of
// a covariance matrix.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "runtime/numeric_limits.h"
#include "statespace/dense_algebra.h"

namespace limdep {

namespace {

// Element (i, j) of a packed symmetric matrix, either triangle.
double& at(double* packed, int32_t i, int32_t j) {
  // The lower triangle is stored by rows, so the larger index must be the row: (1, 2) becomes (2,
  // 1), at 2 * 3 / 2 + 1 = 4.
  if (i < j) std::swap(i, j);
  return packed[static_cast<int64_t>(i) * (i + 1) / 2 + j];
}

constexpr double kTinyStandardError = kRtHalfEpsilonRounded;

}  // namespace

// The factor overwrites the input matrix. A null permutation turns pivoting off.
int32_t ldvPackedCholesky(int32_t n, double tolerance, int32_t* permutation, double* packed) {
  if (tolerance < kRtSmallestNormal) tolerance = 2.2250738585072014e-304;
  SsnCholeskyOptions options;
  options.absoluteTolerance = tolerance;
  options.onFailure = SsnFailedPivot::kZeroColumn;
  options.keepNegativePivots = true;
  options.pivoting = permutation != nullptr;
  return ssnCholesky(packed, packed, n, options, permutation);
}

int32_t ldvShrinkToDiagonalDominance(int32_t n, double* packed, double* smallest, double* factors) {
  if (factors == nullptr) return 1;
  double a = 0;
  for (int32_t b = 0; b < n; ++b) {
    // Counting the diagonal twice cancels its share of the row sum, leaving the diagonal less the
    // absolute off-diagonals when it is not negative.
    double margin = 2 * at(packed, b, b);
    for (int32_t j = 0; j < n; ++j) margin -= std::fabs(at(packed, b, j));
    a = std::min(a, margin);
  }
  double first = 1, second = 1;  // the two smallest factors
  for (int32_t j = 0; j < n; ++j) {
    const double d = at(packed, j, j);
    // The scaling amounts to adding |a| to the diagonal and rescaling to the old diagonal.
    // Diagonals of 1 with an off-diagonal of 2 give a = -1, factors sqrt(1/2) and a new
    // off-diagonal of 1. Keep 0.0 as the first argument of std::max: it then also turns the NaN of
    // 0 / 0 into 0.
    factors[j] = std::sqrt(std::max(0.0, d / (std::fabs(a) + d)));
    if (factors[j] < first) {
      second = first;
      first = factors[j];
    } else if (factors[j] < second) {
      second = factors[j];
    }
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) at(packed, i, j) *= factors[i] * factors[j];
  // The product of the two smallest factors is the strongest shrinkage of an off-diagonal element
  // when n is at least 2; 1 means nothing was shrunk.
  if (smallest != nullptr) *smallest = first * second;
  return 0;
}

int32_t ldvCorrelationFromCovariance(const double* covariance, int32_t n,
                                     const double* standardErrors, double* correlation) {
  const double missing = std::numeric_limits<double>::quiet_NaN();
  auto element = [](const double* m, int32_t i, int32_t j) {
    return m[static_cast<int64_t>(i) * (i + 1) / 2 + j];
  };
  std::vector<double> own;
  if (standardErrors == nullptr) {
    own.resize(n);
    for (int32_t i = 0; i < n; ++i) {
      const double d = element(covariance, i, i);
      // A negative variance becomes a missing standard error, which makes the correlations of that
      // row and column missing.
      own[i] = std::isnan(d) || d < 0 ? missing : std::sqrt(d);
    }
    standardErrors = own.data();
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      const double c = element(covariance, i, j);
      const double si = standardErrors[i], sj = standardErrors[j];
      const bool usable = !std::isnan(c) && !std::isnan(si) && !std::isnan(sj) &&
                          si >= kTinyStandardError && sj >= kTinyStandardError;
      // Each element is read before its own place is written, so the result may overwrite the
      // covariance array.
      correlation[static_cast<int64_t>(i) * (i + 1) / 2 + j] = usable ? c / (si * sj) : missing;
    }
    correlation[static_cast<int64_t>(i) * (i + 1) / 2 + i] =
        std::isnan(element(covariance, i, i)) ? missing : 1;
  }
  return 0;
}

}  // namespace limdep
