// The Markov chain Monte Carlo engine of the sampler `vxquarry`: adaptive Metropolis over
// parameter blocks (random-walk moves, and over one block of all parameters independence moves
// from a normal approximation of the posterior), Hamiltonian Monte Carlo and the no-U-turn
// sampler. Chains run on worker threads; chain k draws from its own random stream seeded from
// (seed, k) and
// adapts from its own history only, so its draws do not depend on the number of workers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/vxquarry_abi.h"

namespace host::sampler {

// The log posterior the chains explore: the block's callbacks with their argument.
// The priors (when given) let Hamiltonian chains, whose evaluations do not report the log
// likelihood, recover it as the log posterior less the log prior.
struct LogTarget {
  BayesLogPosterior logPosterior = nullptr;
  BayesLogPosteriorGradient logPosteriorGradient = nullptr;
  void* argument = nullptr;
  const PriorRecord* priors = nullptr;
  int32_t recordCount = 0;
};

enum class Method { kMetropolis, kHamiltonian, kNoUTurn };

struct SamplerPlan {
  int32_t dimension = 0;
  std::vector<int32_t> blockSizes;  // Metropolis blocks, in parameter order; sum = dimension
  Method method = Method::kMetropolis;
  // Metropolis over one block of all parameters: most moves propose independently of the
  // current point from a normal approximation of the posterior (see mcmc_chains.cpp), the rest
  // are random-walk moves. Off: every move is a random-walk move.
  bool independenceMoves = false;
  int32_t tuningLength = 500;  // iterations per tuning phase
  int32_t minTuningPhases = 2;
  int32_t maxTuningPhases = 24;
  int32_t burnIn = 1000;  // after tuning, discarded
  int32_t draws = 10000;  // kept per chain
  int32_t thinning = 1;
  int32_t chainCount = 1;
  int32_t workerCount = 1;  // at most chainCount threads; worker w evaluates as thread w + 1
  uint64_t seed = 1;
  const BayesRandomSource* random = nullptr;  // the chains' streams
  std::vector<double> start;                  // dimension values
  // chainCount x dimension starts, chain after chain (dispersed starts); empty: `start` for all
  std::vector<double> chainStarts;
  std::vector<double> covariance;             // dense dimension x dimension proposal covariance
};

// Rows chain after chain: iteration, the dimension parameters, log likelihood (missing when
// Hamiltonian chains have no priors to recover it from), log posterior.
struct SamplerOutcome {
  int32_t status = 0;  // 0, or a status with `message` saying why
  std::string message;
  std::vector<double> rows;
  int32_t rowsPerChain = 0;
  std::vector<double> acceptance;  // per chain, the share of accepted moves while drawing
  std::vector<int32_t> tuningIterations;  // per chain, the iterations its tuning ran
};

// Values below this count as a rejected point (the procedure's callbacks return -5.64e102).
inline constexpr double kRejectedLogPosterior = -1e100;

SamplerOutcome runChains(const SamplerPlan& plan, const LogTarget& target);

}  // namespace host::sampler
