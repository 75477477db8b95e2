// The kernels of the multivariate family: three or more equations whose errors are jointly
// normal, each regular, censored, discrete or truncated, evaluated together on every observation
// through the Monte Carlo integration extension; the correlation matrix built from the pairs'
// `_Rho` parameters, repaired and penalised when it leaves the positive definite region; the
// likelihood of the truncated equations divided by the probability of their truncation regions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/likelihood/multivariate_normal_terms.h"
#include "tidemark/host/vxsorbet_abi.h"

namespace limdep {

// The family's state beside the likelihood context: the extension instance and its problem
// record, the base seed of the observations' draws, and work arrays for n joint equations
// (sized by ldvPrepareMultiState).
struct LdvMultiState {
  VxsorbetInstance* instance = nullptr;
  VxsorbetProblem record{};
  int32_t baseSeed = 0;
  // The likelihood is simulated: an observation can have two or more limited (censored or
  // discrete) joint components, or three or more equations are truncated.
  bool simulated = false;
  int32_t size = 0;
  std::vector<int32_t> order;  // position -> index into context.equations
  std::vector<int32_t> kinds, categories;
  std::vector<ParameterRecord*> pairParameter;  // pair (r, c), c < r, at c + r(r-1)/2; or null
  std::vector<double> built, repaired, factor, shrink;  // R, R' and L, packed by rows
  std::vector<double> limits, work, limitDerivatives, correlationDerivatives;
  std::vector<double> predictors, scales;
  std::vector<ScaleDerivatives> scaleDerivatives;
  bool repairedLastCall = false;  // the last call had to repair R

  // Truncation: the positions of the equations truncated at the current observation, their
  // limit codes and standardised limits (two per position); the problem of their truncation
  // probability when three or more equations of the model are truncated (null otherwise); and
  // whether its factor is the leading block of L, so that consecutive observations with every
  // truncated equation limited reuse the copied block.
  std::vector<int32_t> truncatedAt, truncatedCodes;
  std::vector<double> truncatedLimits;
  std::unique_ptr<MvnProblem> truncation;
  std::vector<double> truncationBlock;
  std::vector<int32_t> truncationKinds;
  bool leadingBlockFresh = false;
};

// Sizes the work arrays for n joint equations and points the record at them (the integration
// settings are the caller's).
void ldvPrepareMultiState(LdvMultiState& state, int32_t n);

// The settings of the truncation probability of three or more truncated equations.
struct MultiTruncationSettings {
  int32_t truncatedCount = 0;  // truncated equations of the model
  RandomStream* stream = nullptr;
  int32_t draws = 20;  // antithetic pairs per integral
  double step = 1e-6;  // finite-difference step of the limits
};

// Creates the truncation problem (with its buffers) when the model has three or more truncated
// equations, else leaves none.
void ldvPrepareMultiTruncation(LdvMultiState& state, const MultiTruncationSettings& settings);

// log P of the truncation region of the equations truncated at the current observation (the
// positions 0 .. truncatedCount-1 of the call's order, those without limits on the observation
// dropping out): exact for one or two, simulated for three or more. With context.wantDerivatives
// its scores are added to context.obsGradient. `seed` is the observation's. False when the
// probability cannot be evaluated.
bool ldvMultiTruncationCorrection(LdvLikelihoodContext& context, LdvMultiState& state,
                                  int32_t truncatedCount, int32_t seed, double* correction);

// Objective, gradient and outer-product members (interface 2); each returns 0. A point that
// cannot be evaluated has the objective kLdvHuge.
int32_t ldvMultiObjective(LdvKernelCall& call);
int32_t ldvMultiGradient(LdvKernelCall& call);
int32_t ldvMultiHessian(LdvKernelCall& call);
// The same members for the fits of variable selection (interface 1): the objective member
// returns 1 and stores nothing when an evaluator raised errorFlag.
int32_t ldvMultiObjectiveVs(LdvKernelCall& call);
int32_t ldvMultiGradientVs(LdvKernelCall& call);
int32_t ldvMultiHessianVs(LdvKernelCall& call);

// The weighted negative log-likelihood of the joint equations (indices into context.equations)
// at the current parameter values, with optional gradient and outer-product destinations.
double ldvMultiLogLikBayes(LdvLikelihoodContext& context, const int32_t* equations, int32_t count,
                           double* gradient, double* matrix);

// For every row i and column j < i the correlation of equations[i] and equations[j] (0 when
// the pair has no active parameter) and the parameter's active index (or -1), then 1 on the
// diagonal, packed by rows. With `map`, the equation numbers are translated through it first.
int32_t ldvCollectPairParameters(const LdvLikelihoodContext& context, double* matrix,
                                 const int32_t* equations, int32_t count, const int32_t* map,
                                 int32_t* parameterIndex);

// The next seed of the minimal-standard generator (Schrage's method).
int32_t ldvNextMultiSeed(int32_t seed);

}  // namespace limdep
