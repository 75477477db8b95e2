/*
 * Turns a posterior sample into a proposal density, draws points from it and averages their
 * weights on the log scale. One Cholesky factor links the two halves: it maps standard normals to
 * proposal points, and its diagonal gives the determinant in the proposal's density. Status starts
 * at 1 and becomes 0 only at the end, so each early return reports failure.
 */
#include "host/sampler/marginal_likelihood.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/sampler/prior_densities.h"
#include "statespace/dense_algebra.h"

namespace host::sampler {
namespace {

constexpr int32_t kDegreesOfFreedom = 5;

// The lower Cholesky factor of the dense d x d matrix a (row-major) in place, zeros above it;
// false when it is not positive definite.
bool cholesky(std::vector<double>& a, int32_t d) {
  SsnCholeskyOptions options;
  options.input = options.output = SsnStorage::kDense;
  options.clearUpper = true;
  return ssnCholesky(a.data(), a.data(), d, options) == 0;
}

// Closes the stream on each way out of the function, the early return after the draws included. It
// holds a reference, so the source must outlive it.
struct Stream {
  const BayesRandomSource& source;
  void* stream;
  ~Stream() {
    if (stream != nullptr) source.closeStream(stream);
  }
};

}  // namespace

MarginalLikelihood importanceMarginal(const std::vector<double>& rows, int32_t dimension,
                                      int32_t draws, const LogTarget& target,
                                      const BayesRandomSource& random, uint64_t seed,
                                      int32_t stream) {
  MarginalLikelihood out;
  out.status = 1;
  const int32_t d = dimension, columns = dimension + 3;
  const auto n = static_cast<int64_t>(rows.size() / static_cast<size_t>(columns));
  if (d < 1 || n < 2 || draws < 1 || target.logPosterior == nullptr) return out;
  // The sample's mean and covariance (divisor n - 1).
  std::vector<double> mean(static_cast<size_t>(d), 0.0), cov(static_cast<size_t>(d) * d, 0.0);
  for (int64_t r = 0; r < n; ++r)
    for (int32_t i = 0; i < d; ++i) mean[i] += rows[r * columns + 1 + i] / static_cast<double>(n);
  for (int64_t r = 0; r < n; ++r)
    for (int32_t i = 0; i < d; ++i)
      for (int32_t j = 0; j <= i; ++j)
        cov[i * d + j] += (rows[r * columns + 1 + i] - mean[i]) *
                          (rows[r * columns + 1 + j] - mean[j]) / static_cast<double>(n - 1);
  for (int32_t i = 0; i < d; ++i)
    for (int32_t j = 0; j < i; ++j) cov[j * d + i] = cov[i * d + j];
  // From here on cov holds the factor L, not the covariance. The covariance of n rows has rank at
  // most n - 1, so it takes more than d rows to be positive definite.
  if (!cholesky(cov, d)) return out;
  double logDeterminant = 0;  // of the factor
  for (int32_t i = 0; i < d; ++i) logDeterminant += std::log(cov[i * d + i]);
  const double nu = kDegreesOfFreedom;
  const double logNormaliser = logGammaFunction((nu + d) / 2) - logGammaFunction(nu / 2) -
                               0.5 * d * std::log(nu * M_PI) - logDeterminant;

  const Stream s{random, random.openStream(random.context, seed, stream)};
  if (s.stream == nullptr) return out;
  std::vector<double> logWeights;
  logWeights.reserve(static_cast<size_t>(draws));
  // The extra slot at point[d] is where the callback writes the log likelihood.
  std::vector<double> z(static_cast<size_t>(d)), point(static_cast<size_t>(d) + 1);
  for (int32_t k = 0; k < draws; ++k) {
    double squares = 0;
    for (double& v : z) {
      v = random.normal(s.stream);
      squares += v * v;
    }
    // One chi-square draw scales all coordinates of the point; a separate draw for each would not
    // give the multivariate t whose density is used below.
    double chi = 0;
    for (int32_t m = 0; m < kDegreesOfFreedom; ++m) {
      const double e = random.normal(s.stream);
      chi += e * e;
    }
    const double scale = 1 / std::sqrt(chi / nu);
    for (int32_t i = 0; i < d; ++i) {
      double v = 0;
      for (int32_t j = 0; j <= i; ++j) v += cov[i * d + j] * z[j];
      point[i] = mean[i] + v * scale;
    }
    point[d] = 0;
    // u = L^-1 (theta - mean) = z scale.
    const double logProposal = logNormaliser - (nu + d) / 2 * std::log1p(squares * scale * scale / nu);
    const double logPosterior = target.logPosterior(point.data(), target.argument, 1);
    // A rejected point still gets an entry, since the average divides by all draws.
    if (std::isfinite(logPosterior) && logPosterior > kRejectedLogPosterior)
      logWeights.push_back(logPosterior - logProposal);
    else
      logWeights.push_back(-INFINITY);  // outside the support: weight 0
  }
  double top = -INFINITY;
  for (double w : logWeights) top = std::max(top, w);
  if (!std::isfinite(top)) return out;
  double sum = 0, squares = 0;
  for (double w : logWeights) {
    // Weights are taken relative to the largest, as exp of the raw logs could underflow. Logs
    // -1000 and -1001 give 1 and 0.368, average 0.684 and estimate -1000 + log(0.684) = -1000.38.
    const double e = std::exp(w - top);
    sum += e;
    squares += e * e;
  }
  const double m = static_cast<double>(draws);
  const double average = sum / m;
  const double variance = draws > 1 ? (squares - m * average * average) / (m - 1) : 0;
  out.logEstimate = top + std::log(average);
  // The factor exp(top) cancels in this ratio. Rounding can push the variance just below zero,
  // hence the max; a single draw reports an error of 0.
  out.standardError = std::sqrt(std::max(variance, 0.0) / m) / average;
  out.status = 0;
  return out;
}

}  // namespace host::sampler
