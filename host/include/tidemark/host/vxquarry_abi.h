// The Bayesian sampler extension `vxquarry`: the records a procedure hands it (the model block,
// the sampler settings, one prior record per parameter record), the posterior sample table it
// delivers, and its operation tables (prior log-densities, log prior and prior gradient, the
// Markov chain Monte Carlo run). All records at pinned offsets.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Prior distribution codes of PriorRecord::code (0: no prior, a flat one).
enum : int32_t {
  kPriorNone = 0,
  kPriorGamma = 1,
  kPriorInverseGamma = 2,
  kPriorNormal = 3,
  kPriorBeta = 4,
  kPriorUniform = 5,
  kPriorT = 6,
  kPriorSqrtGamma = 7,
  kPriorSqrtInverseGamma = 8,
};

// One prior per parameter record, in parameter-record order (328 bytes).
struct PriorRecord {
  char name[256];        // 0: not terminated, zero-filled
  int32_t nameLength;    // 256
  int32_t code;          // 260
  double hyper1;         // 264
  double hyper2;         // 272
  double lower;          // 280: support of the prior
  double upper;          // 288
  int32_t fixed;         // 296: 1 when the parameter is not estimated
  int32_t kind;          // 300
  double estimate;       // 304: maximum likelihood estimate
  double standardError;  // 312
  double initialValue;   // 320: where the chains start
};
TM_PIN_OFFSET(PriorRecord, nameLength, 256);
TM_PIN_OFFSET(PriorRecord, code, 260);
TM_PIN_OFFSET(PriorRecord, lower, 280);
TM_PIN_OFFSET(PriorRecord, fixed, 296);
TM_PIN_OFFSET(PriorRecord, estimate, 304);
TM_PIN_OFFSET(PriorRecord, initialValue, 320);
TM_PIN_SIZE(PriorRecord, 328);

// The sampler settings. Integer fields at -1 (reals at -1.0) mean "the sampler's default".
// The sampler reads: burnIn (first count), drawsPerThread, thinning, tuning lengths (second
// count: iterations per tuning phase; the paired counts: most and fewest tuning phases), the
// thread count, the seed, and the Hamiltonian fields; it writes back drawsPerThread and thinning.
// Under automatic tuning (automaticMcmc) also: automaticCount1 and automaticReal1 (ACCURACY
// ATTEMPTS= and TOL=), automaticCount2 and automaticReal2 (STATIONARITY ATTEMPTS= and TOL=),
// automaticSubFlag and subFlagReals (RANDINIT MULTIPLIER= and PROPORTION=), automaticReals
// (TARGETESS=, RLLIMITS UB= and LB=), fifthSamplerCount (MAXNMC=) and the diagnostic reals;
// -1 or a missing value is the sampler's default.
struct BayesSettings {
  int32_t burnIn;             // 0
  int32_t drawsPerThread;     // 4
  int32_t priorDraws;         // 8
  int32_t thinning;           // 12
  int32_t tuningLength;       // 16
  int32_t maxTuningPhases;    // 20
  int32_t minTuningPhases;    // 24
  int32_t threadCount;        // 28
  int32_t thirdSamplerCount;  // 32
  int32_t chainCount;  // 36: chains to run, spread over the threads; 0: one per thread
  double firstSamplerReal;     // 40
  double secondSamplerReal;    // 48
  int32_t fourthSamplerCount;  // 56
  int32_t seed;                // 60: -1 or 0: a clock seed
  int32_t fifthSamplerCount;   // 64
  int32_t methodCode;          // 68
  int32_t aggregation;         // 72
  int32_t automaticMcmc;       // 76
  int32_t hamiltonian;         // 80: 1 Hamiltonian Monte Carlo instead of random-walk Metropolis
  int32_t hamiltonianVariant;  // 84: 1 the no-U-turn sampler, 0 a fixed path length
  int32_t sixthSamplerFlag;    // 88
  int32_t seventhSamplerFlag;  // 92
  int32_t seventhFlagCount;    // 96
  int32_t automaticCount1;     // 100
  double automaticReal1;       // 104
  int32_t automaticCount2;     // 112
  int32_t pad116;
  double automaticReal2;     // 120
  int32_t automaticSubFlag;  // 128
  int32_t pad132;
  double subFlagReals[2];     // 136
  double automaticReals[3];   // 152
  double diagnosticReals[9];  // 176
};
TM_PIN_OFFSET(BayesSettings, thinning, 12);
TM_PIN_OFFSET(BayesSettings, threadCount, 28);
TM_PIN_OFFSET(BayesSettings, firstSamplerReal, 40);
TM_PIN_OFFSET(BayesSettings, seed, 60);
TM_PIN_OFFSET(BayesSettings, hamiltonian, 80);
TM_PIN_OFFSET(BayesSettings, automaticReal1, 104);
TM_PIN_OFFSET(BayesSettings, automaticReal2, 120);
TM_PIN_OFFSET(BayesSettings, diagnosticReals, 176);
TM_PIN_SIZE(BayesSettings, 248);

// One per sampler thread: the procedure's copy of its run state, and two objects the sampler
// may leave (released by the procedure after the run).
struct BayesThreadRecord {
  void* contextClone;
  void* samplerObjects[2];
};

// The posterior sample: one row per kept draw, chain after chain; columns "Iteration" (the
// draw's iteration within its chain after burn-in), one per estimated parameter (its prior
// record's name), "LogLike" (what the callback left in the last slot; under Hamiltonian
// sampling, which leaves the slot alone, the log posterior less the log prior) and "LogPost".
// Values row-major.
struct BayesSampleTable {
  int64_t rowCount;                // 0
  int32_t columnCount;             // 8
  int32_t chainCount;              // 12: rows rowCount / chainCount per chain
  const double* values;            // 16
  const char* const* columnNames;  // 24: terminated UTF-8 names
};
TM_PIN_OFFSET(BayesSampleTable, values, 16);

struct BayesModelBlock;
// The log posterior at `vector` (active count + 1 values: the last slot receives the log
// likelihood), on the run state of `threadNumber` (from 1); `samplerArgument` is the block.
using BayesLogPosterior = double (*)(double* vector, void* samplerArgument, int32_t threadNumber);
// The same, also filling `gradient` (active count) with the log posterior's gradient.
using BayesLogPosteriorGradient = double (*)(double* vector, double* gradient,
                                             void* samplerArgument, int32_t threadNumber);

// The chains' random numbers, from the caller's random library: one stream per chain, opened from
// the run's seed and the chain's number (so that a chain's draws do not depend on the thread
// that runs it), and the seed of a run that names none.
struct BayesRandomSource {
  void* context;
  void* (*openStream)(void* context, uint64_t seed, int32_t chain);  // null: no memory
  double (*uniform)(void* stream);                                   // in (0, 1)
  double (*normal)(void* stream);                                    // standard normal
  void (*closeStream)(void* stream);
  uint64_t (*clockSeed)(void* context);
};

// The convergence diagnostics of one parameter's draws in one chain, by the caller's posterior
// statistics: automatic tuning judges its samples by the numbers the posterior tables show.
struct BayesChainDiagnosis {
  double ess;             // effective sample size (missing: not computed)
  int32_t stationary;     // Heidelberger-Welch stationarity: 1 passed, 0 failed, -1 not done
  int32_t halfwidthTest;  // Heidelberger-Welch half-width: 1 passed, 0 failed, -1 not done
  double discarded;       // draws the stationarity test discarded before passing (missing: none)
  double rafteryTotal;    // Raftery-Lewis run length N (missing: too few draws, or failed)
};
struct BayesChainDiagnostics {
  void* context;
  // Diagnoses draws[0..n); 0, or nonzero when nothing could be computed.
  int32_t (*diagnose)(void* context, const double* draws, int32_t n, BayesChainDiagnosis* out);
};

// The columns of the automatic-MCMC table, in order.
enum BayesAutomaticColumn : int32_t {
  kAutoChain = 0,        // chain number, from 1
  kAutoTuning,           // tuning (stationarity) attempt, from 1
  kAutoSampling,         // sampling (accuracy) attempt, from 1; 0 on the pilot runs
  kAutoTuningLength,     // NTU: tuning iterations the chain ran
  kAutoBurnIn,           // NBI: burn-in iterations discarded before the draws
  kAutoDraws,            // NMC: iterations drawn
  kAutoBurnInHw,         // NBI_HW: the burn-in the stationarity test found
  kAutoRunLengthRl,      // NMC_RL: the Raftery-Lewis run length
  kAutoMinimumEss,       // MINESS_TEST: the smallest effective sample size
  kAutoStationaryShare,  // STAT_TEST_RATIO
  kAutoHalfwidthShare,   // MEAN_TEST_RATIO
  kAutoEssShare,         // ESS_TEST_RATIO
  kAutoReliable,         // RELIABLE: 1 when every target was met
  kAutoColumnCount
};

struct BayesModelBlock {
  void* reserved0;                    // 0
  void* statisticsExtension;          // 8: `vxrowan`
  void* tableService;                 // 16
  void* tableObject;                  // 24
  BayesSampleTable* posteriorSample;  // 32: delivered by the sampler
  // 40: the sampler's own, but for the first two: the log marginal likelihood table it
  // delivers (one row: "LogMarginLike", "StdErr") when the settings ask for it, and the
  // automatic-MCMC table (a BayesSampleTable, one row per chain and attempt, columns as
  // BayesAutomaticColumn) under automatic tuning; else null.
  void* samplerState[3];
  BayesThreadRecord* threads;         // 64
  PriorRecord* priors;                // 72
  void* outputOptions;                // 80
  BayesSettings* settings;            // 88
  void* samplerField;                 // 96
  int32_t activeCount;                // 104
  int32_t fixedCount;                 // 108
  int32_t firstExtraCount;            // 112
  int32_t sampledCount;               // 116
  int32_t secondExtraCount;           // 120
  int32_t thirdExtraCount;            // 124
  int32_t blockSize;                  // 128: 1 samples one parameter at a time
  int32_t blockCount;                 // 132
  const int32_t* blockSizes;          // 136: per block, or null for the single-block layouts
  const double* estimateCovariance;   // 144: packed lower triangle by rows, or null
  BayesLogPosterior logPosterior;     // 152
  BayesLogPosteriorGradient logPosteriorGradient;  // 160
  int32_t threadCount;                             // 168
  int32_t posteriorDrawCount;                      // 172: set by the sampler
  const BayesRandomSource* random;                 // 176: the chains' random numbers
  // 184: the caller's chain diagnostics, which automatic tuning judges a sample by; null: none
  // (automatic tuning then runs the lengths given).
  const BayesChainDiagnostics* diagnostics;
};
TM_PIN_OFFSET(BayesModelBlock, posteriorSample, 32);
TM_PIN_OFFSET(BayesModelBlock, threads, 64);
TM_PIN_OFFSET(BayesModelBlock, settings, 88);
TM_PIN_OFFSET(BayesModelBlock, activeCount, 104);
TM_PIN_OFFSET(BayesModelBlock, sampledCount, 116);
TM_PIN_OFFSET(BayesModelBlock, blockSize, 128);
TM_PIN_OFFSET(BayesModelBlock, blockSizes, 136);
TM_PIN_OFFSET(BayesModelBlock, logPosterior, 152);
TM_PIN_OFFSET(BayesModelBlock, threadCount, 168);
TM_PIN_OFFSET(BayesModelBlock, posteriorDrawCount, 172);
TM_PIN_OFFSET(BayesModelBlock, random, 176);
TM_PIN_OFFSET(BayesModelBlock, diagnostics, 184);

struct SamplerInstance;
struct SamplerInstanceOps {
  void (*destroy)(SamplerInstance* instance);  // word 0
  // word 1: runs the chains; 0 success, else a status (its messages in the list)
  int32_t (*run)(SamplerInstance* instance, BayesModelBlock* block);
  // words 2-9: natural-log densities at x (-infinity outside the support)
  double (*logNormal)(double x, double mean, double variance);
  double (*logGamma)(double x, double shape, double scale);
  double (*logInverseGamma)(double x, double shape, double scale);
  double (*logSqrtGamma)(double x, double shape, double scale);
  double (*logSqrtInverseGamma)(double x, double shape, double scale);
  double (*logBeta)(double x, double shape1, double shape2, double lower, double upper);
  double (*logUniform)(double x, double lower, double upper);
  double (*logT)(double x, double location, double degreesOfFreedom);
  // word 10: the log prior of the active parameters in `vector` (non-fixed records in order);
  // not finite when the point lies outside a prior's support
  double (*logPrior)(SamplerInstance* instance, const double* vector, const PriorRecord* priors,
                     const BayesModelBlock* block);
  // word 11: `gradient` holds the gradient of the negative log likelihood (as the likelihood
  // routine leaves it); on return it holds the gradient of the log posterior
  void (*priorGradient)(SamplerInstance* instance, const double* vector, double* gradient,
                        const PriorRecord* priors, const BayesModelBlock* block);
};
TM_PIN_WORD(SamplerInstanceOps, run, 1);
TM_PIN_WORD(SamplerInstanceOps, logNormal, 2);
TM_PIN_WORD(SamplerInstanceOps, logT, 9);
TM_PIN_WORD(SamplerInstanceOps, priorGradient, 11);

struct SamplerInstance {
  const SamplerInstanceOps* ops;  // word 0
  HostMessageSink* messages;      // word 1: the messages of the last call
  void* state;                    // word 2: the instance's own
};

// The extension (loaded by the name "vxquarry").
struct SamplerExtension {
  uint64_t magic;                              // word 0: kExtensionMagic
  const char* name;                            // word 1: "vxquarry"
  void (*release)(SamplerExtension* service);  // word 2
  ExtensionVersionQuery interfaceVersion;      // word 3
  ExtensionVersionQuery componentVersion;      // word 4
  void* reserved5[4];
  SamplerInstance* (*createInstance)(SamplerExtension* service);  // word 9; null on failure
};
TM_PIN_WORD(SamplerExtension, createInstance, 9);

}  // extern "C"
