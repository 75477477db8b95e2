// The log marginal likelihood of a sampled model by importance sampling: a multivariate t
// (5 degrees of freedom) about the posterior sample's mean with its covariance proposes the
// points, and the mean of the weights p(y | theta) p(theta) / q(theta) estimates the marginal
// likelihood p(y). Heavier tails than the posterior keep the weights' variance finite.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sampler/mcmc_chains.h"

namespace host::sampler {

struct MarginalLikelihood {
  int32_t status = 0;  // 0; 1 the sample's covariance is not positive definite or no point counted
  double logEstimate = 0;
  double standardError = 0;  // of the log estimate (delta method on the weights' mean)
};

// `rows`: the posterior sample as the chains deliver it (dimension + 3 values a row, the
// parameters from the second); `draws` proposal points from the stream (seed, stream), each
// evaluated on run state 1.
MarginalLikelihood importanceMarginal(const std::vector<double>& rows, int32_t dimension,
                                      int32_t draws, const LogTarget& target,
                                      const BayesRandomSource& random, uint64_t seed,
                                      int32_t stream);

}  // namespace host::sampler
