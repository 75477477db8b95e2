// The random numbers of a Bayesian run: the sampler chains' streams (one per chain, from the
// run's seed and the chain's number, so a chain's draws do not depend on the thread running it)
// and the prior sample's stream.
#pragma once

#include <cstdint>
#include <memory>

#include "random/services.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

const BayesRandomSource* bayChainRandomSource();

struct RandomStreamRelease {
  void operator()(RandomStream* stream) const;
};
using OwnedRandomStream = std::unique_ptr<RandomStream, RandomStreamRelease>;

// A stream with its variate methods from `seed` (1 or more); null when it cannot be made.
OwnedRandomStream bayOpenStream(uint64_t seed);

}  // namespace limdep
