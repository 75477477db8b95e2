// The covariance blocks of a STATE block as both run paths write them into the laid-out system:
// a covariance option's packed block from its stored numbers or its program symbols' current
// values, a general block's disturbance or initial covariance block, and the blocks of the
// predefined kinds for a time gap. Each path fills the small views below from its own records
// and reads program symbols through its own reader; the rules live here once.
#pragma once

#include <cstdint>

namespace ssm {

struct SspVarmaSpec;

// A covariance option (COV=, COV1=, SLOPECOV=) as the writers read it.
struct SspCovOption {
  int32_t form = 0;
  int32_t elementCount = 0;
  bool asFactor = false;
  bool valuesFixed = false;        // the layout wrote its values
  int32_t rank = 0;                // RANK= (0: the order)
  int32_t order = 0;               // the option's own order (COV1= of a block with A1 columns)
  const double* values = nullptr;  // its stored numbers, when it has no symbols
  int32_t symbolCount = 0;
  // The current values of the option's first `count` symbols into `out`; null when the
  // symbols cannot be read (no program).
  void (*symbolValues)(const void* source, int32_t count, double* out) = nullptr;
  const void* source = nullptr;
};

// The view of either path's record of a covariance option (the records name their fields
// alike), without the symbol reader, which each path sets.
template <class Spec>
SspCovOption sspCovOptionFields(const Spec& spec) {
  SspCovOption option;
  option.form = spec.form;
  option.elementCount = spec.elementCount;
  option.asFactor = spec.asFactor != 0;
  option.valuesFixed = spec.valuesFixed != 0;
  option.rank = spec.rank;
  option.order = spec.order;
  option.values = spec.values;
  option.symbolCount = spec.symbols.count;
  return option;
}

// The option is given: a form and at least one element.
bool sspCovOptionPresent(const SspCovOption& option);

// The packed block of order n from the option (sspCovBlockFromValues): the symbols' current
// values in list order (at most n x n of them, read into `values`) or the stored numbers.
// `values` and `dense` are scratch of n^2 doubles each. False, writing nothing, when the option
// has neither symbols nor numbers, its symbols cannot be read, or n < 1.
bool sspCovOptionBlock(const SspCovOption& option, int32_t n, int32_t rank, bool squareFactor,
                       double* block, double* values, double* dense);

// Scratch of the writers for a block of order n: `values` and `dense` of n^2 doubles each, and
// two packed blocks of n(n+1)/2. The factor is kept apart from the values: F is read while F F'
// is formed.
struct SspCovScratch {
  double* values = nullptr;
  double* dense = nullptr;
  double* block = nullptr;
  double* initialBlock = nullptr;
};

// A STATE block as its covariance writers see it.
struct SspStateCovBlock {
  int32_t kind = 0;
  int32_t first = 0;  // its first state
  int32_t width = 0;
  int32_t seriesCount = 0;  // k: the order of a predefined block's covariance
  int32_t a1Count = 0;      // its A1 columns
  int32_t continuousTime = 0;
  bool covariancesConstant = false;
  const double* rho = nullptr;  // a cycle's current damping; null when not known
  int32_t seasonLength = 0;
  int32_t harmonicCount = 0;
  const int32_t* harmonics = nullptr;
};

// The view of either path's record of a STATE block, without the damping, which each path
// reads its own way.
template <class Block>
SspStateCovBlock sspStateCovBlockFields(const Block& d) {
  SspStateCovBlock block;
  block.kind = d.kind;
  block.first = d.firstStateIndex;
  block.width = d.width;
  block.seriesCount = d.seriesCount;
  block.a1Count = d.a1Count;
  block.continuousTime = d.continuousTime;
  block.covariancesConstant = d.covariancesConstant != 0;
  block.seasonLength = d.seasonLength;
  block.harmonicCount = d.harmonicCount;
  block.harmonics = d.harmonics;
  return block;
}

// A general block's option (or a VARMA block's innovation covariance of the series count's
// order) at the block's first state into `target`: P0 for the initial covariance (`initial`),
// else Q; of the order n that sspCovOptionOrder gives, with `work` holding 2 n^2 + n(n+1)/2
// doubles. Nothing for an absent or fixed option, or without a target or work.
void sspWriteOptionCovBlock(const SspStateCovBlock& block, const SspCovOption& option, bool initial,
                            double* target, double* work);

// A predefined block (kinds 1 to 5) for the gap: its disturbance covariance into Q at each
// repetition and, when `initial`, its stationary block into P0 (sspWritePredefinedCov); a local
// linear block's slope covariance after its level's. A constant, time-invariant covariance is
// left as the layout wrote it, except a cycle's and a continuous-time block's, which follow the
// damping and the gap.
void sspWritePredefinedCovAtGap(const SspStateCovBlock& block, const SspCovOption& cov,
                                const SspCovOption& slopeCov, double gap, bool initial, double* Q,
                                double* P0, const SspCovScratch& scratch);

// The scratch of a VARMA block's covariances: the innovation covariance, the block's packed
// disturbance and stationary covariances, the VARMA work (sspVarmaWorkDoubles), and for the
// innovation covariance the option writer's work (sspWriteOptionCovBlock) and the values and the
// factor of an option of the series count's order (n^2 each), apart from `sigma`.
struct SspVarmaCovScratch {
  double* sigma = nullptr;
  double* blockCov = nullptr;
  double* stationary = nullptr;
  double* varmaWork = nullptr;
  double* optionWork = nullptr;
  double* values = nullptr;
  double* dense = nullptr;
};

// A VARMA block's covariances at a build, from its innovation covariance: for a block without an
// MA part the option is the block's disturbance covariance, written into Q and read back from
// there; otherwise the option's block of the series count's order. Then the block's disturbance
// covariance and, in an initial build, its stationary covariance (sspVarmaCovariancesAt). 0 with
// nothing written for an absent option or one without values, or in a time-point build of a
// block without an MA part once Q holds the option; 1 without sigma or the VARMA work; else the
// status of sspVarmaCovariancesAt.
int32_t sspWriteVarmaCovariances(SspVarmaSpec& spec, const SspStateCovBlock& block,
                                 const SspCovOption& cov, bool initial, double* Q, double* P0,
                                 const SspVarmaCovScratch& scratch);

}  // namespace ssm
