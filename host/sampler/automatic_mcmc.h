// Automatic MCMC tuning of the sampler `vxquarry` (AUTOMCMC): the chains are run, judged by the
// caller's convergence diagnostics and run again longer until their sample meets its targets.
//
// Design. Every run starts each chain afresh from its start with its own stream (seed, chain),
// so a run with the same tuning is the earlier run's prefix extended: the burn-in a pilot run
// finds applies exactly to the next run. The procedure has three stages.
//  1. Tuning and burn-in (the "Tuning" attempts, STATIONARITY=(TOL= ATTEMPTS=)). The chains tune
//     their proposal (scale toward the target acceptance rate, covariance from the tuning
//     points, NTU= iterations per phase, MINTUNE=/MAXTUNE= phases) and then draw a pilot of
//     NBI= + NMC= iterations with no burn-in. On each chain and parameter the Heidelberger-Welch
//     stationarity test discards 0, 10%, ..., 50% of the pilot until the rest passes; the burn-in
//     NBI_HW is the largest discard over the parameters that pass, and the attempt succeeds when
//     in every chain the share of parameters passing (STAT_TEST_RATIO) is at least TOL (and,
//     under the statistics targets, the kept draws suffice for a run length). Failing,
//     the tuning phases and the pilot are made twice as long and the test is repeated, at most
//     ATTEMPTS times.
//     The burn-in of the runs that follow is the largest NBI_HW over the chains.
//  2. Sample size (the "Sampling" attempts, ACCURACY=(TOL= ATTEMPTS=)). With TARGETESS= the first
//     length is the pilot's kept length scaled by TARGETESS / (smallest effective sample size),
//     with a 20% margin; otherwise (the statistics targets) it is the largest Raftery-Lewis run
//     length N of the pilot's kept draws (NMC_RL, for the quantile, accuracy and probability of
//     DIAGNOSTICS=RAFTERY), kept within RLLIMITS=(LB= UB=). A sampling attempt succeeds when, in
//     every chain, the share of parameters stationary on the kept draws is at least the
//     stationarity TOL and either the share with an effective sample size of at least TARGETESS
//     (ESS_TEST_RATIO) or, under the statistics targets, the share passing the half-width test
//     (MEAN_TEST_RATIO) reaches the accuracy TOL, with at least the (bounded) run length drawn.
//     Failing, the length grows by the shortfall (at least by half) and the run is repeated, at
//     most ATTEMPTS times and never beyond MAXNMC=.
//  3. RANDINIT=(MULTIPLIER= PROPORTION=) disperses the chains' starts: in the last
//     round(PROPORTION x chains) chains (the others start at the estimates) each parameter starts
//     at its estimate plus MULTIPLIER standard errors times a standard normal draw of a stream of
//     its own; a start whose log posterior cannot be evaluated is pulled halfway back, up to ten
//     times, then replaced by the estimates.
// Defaults: both TOL= 0.95 (all of up to 19 parameters), both ATTEMPTS= 5, MAXNMC= the larger
// of 100000 and NMC=, no RLLIMITS bound, MULTIPLIER=2, PROPORTION=1; the diagnostics keep the
// settings of DIAGNOSTICS= (HEIDELBERGER and RAFTERY sub-options) or their defaults.
// Each run leaves one summary row per chain (Chain, Tuning, Sampling, NTU, NBI, NMC, NBI_HW,
// NMC_RL, MINESS_TEST and the three shares, RELIABLE: 1 when that chain met every target of its
// stage). The draws of the last sampling run are the posterior sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sampler/mcmc_chains.h"
#include "tidemark/host/vxquarry_abi.h"

namespace host::sampler {

struct AutomaticRules {
  int32_t stationarityAttempts = 5;
  double stationarityShare = 0.95;  // STATIONARITY TOL=
  int32_t accuracyAttempts = 5;
  double accuracyShare = 0.95;       // ACCURACY TOL=
  double targetEss = 0;              // TARGETESS=; 0: the statistics targets
  int32_t runLengthLower = 1;        // RLLIMITS LB=
  int32_t runLengthUpper = 1000000;  // RLLIMITS UB=
  int32_t maxDraws = 100000;         // MAXNMC=: iterations per chain
  bool randomStarts = false;         // RANDINIT
  double multiplier = 2;
  double proportion = 1;
};

// The rules from the settings (missing or -1: the default), the draws first asked for (NMC=)
// and whether they were given; 0, or 1012 with `message` saying which value is wrong.
int32_t readAutomaticRules(const BayesSettings& settings, int32_t drawsGiven, bool drawsWereGiven,
                           AutomaticRules& rules, std::string& message);

struct AutomaticOutcome {
  int32_t status = 0;
  std::string message;
  SamplerOutcome sample;  // the last sampling run's chains
  int32_t burnIn = 0, draws = 0;
  std::vector<double> summary;  // kAutoColumnCount values per row
  bool reliable = false;        // every chain of the last run met every target
  SamplerOutcome pilot;         // the last pilot run, with pilotBurnIn its found burn-in
  int32_t pilotBurnIn = 0;
};

// Runs the stages above from `plan` (its burn-in and draws are the first pilot's lengths).
AutomaticOutcome runAutomatic(SamplerPlan plan, const LogTarget& target,
                              const AutomaticRules& rules,
                              const BayesChainDiagnostics& diagnostics);

// The chains' starts dispersed as RANDINIT asks (chainCount x dimension), from `plan.start` and
// the standard errors (one per parameter); each start is checked against the log posterior.
std::vector<double> dispersedStarts(const SamplerPlan& plan, const std::vector<double>& errors,
                                    const AutomaticRules& rules, const LogTarget& target);

}  // namespace host::sampler
