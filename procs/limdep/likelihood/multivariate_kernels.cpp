// The kernels of the multivariate family: per call the joint equations are ordered (truncated,
// regular, censored, then discrete), the correlation matrix is built from the pairs' parameters
// and factored (repaired towards diagonal dominance, with a penalty, when it is not positive
// definite), and one pass over the observations adds each observation's joint term from the
// integration extension and the truncation correction of its truncated equations, with their
// derivatives by the limits and the correlations turned into parameter scores.
#include "procs/limdep/likelihood/multivariate_kernels.h"

#include <algorithm>
#include <cmath>

#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

constexpr double kLargestDouble = kRtLargestDouble;
constexpr double kTinyPivot = kRtSqrtHalfEpsilonRounded;
constexpr double kCorrelationPenalty = 1e40;

// Index into a packed lower triangle with its diagonal, for c <= r: (2, 1) is 3 + 1 = 4.
// packedAt(n, 0) is also the element count of an n by n triangle, and is used that way below.
size_t packedAt(int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(r + 1) / 2 + static_cast<size_t>(c);
}
// Index into the strict lower triangle, without the diagonal, for c < r: (2, 1) is 1 + 1 = 2.
// Arrays per pair use this index and must not be mixed with packedAt, where the same pair is
// element 4.
size_t pairAt(int32_t r, int32_t c) {
  return static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(r - 1) / 2;
}

// Rank of a response kind in the positions: truncated, regular, censored, discrete.
int32_t positionRank(int32_t kind) {
  switch (kind) {
    case kResponseTruncated:
      return 0;
    case kResponseContinuous:
      return 1;
    case kResponseCensored:
      return 2;
    default:
      return 3;
  }
}

double standardise(double value, double xb, double sigma) {
  const double residual = value - xb;
  // Only a sigma below 1 can make the quotient larger than the residual, so the overflow test is
  // limited to that case and compares with sigma times the largest double instead of dividing.
  if (sigma < 1 && !(std::fabs(residual) < sigma * kLargestDouble)) return kLdvHuge;
  return residual / sigma;
}

double chargePenalty(LdvLikelihoodContext& context, const EquationRecord& equation,
                     const PenaltyTriple& penalty, bool withScore) {
  // Bit 1 marks a scale penalty and bit 2 a correlation penalty, so both can be recorded in one
  // evaluation.
  context.penaltyActive |= 1;
  context.penaltySum += penalty.value;
  if (withScore && context.wantDerivatives)
    ldvAddScaleScore(context, equation, context.obsGradient, 1, penalty.bySigma, penalty.byHetero);
  return penalty.value;
}

// Builds R, R' and L for the positions; false when L has a pivot too small to use.
bool buildCorrelations(const LdvLikelihoodContext& context, LdvMultiState& state, int32_t n) {
  for (int32_t r = 0; r < n; ++r) {
    state.built[packedAt(r, r)] = 1;
    for (int32_t c = 0; c < r; ++c) {
      ParameterRecord* p = ldvFindPairCorrelation(context, state.order[static_cast<size_t>(r)],
                                                  state.order[static_cast<size_t>(c)]);
      // An inactive parameter is treated as absent: its correlation is 0 and the null pointer
      // keeps it out of the score loops.
      if (!ldvParameterActive(p)) p = nullptr;
      state.pairParameter[pairAt(r, c)] = p;
      state.built[packedAt(r, c)] = p != nullptr ? ldvParameterValue(p) : 0.0;
    }
  }
  const size_t triangle = packedAt(n, 0);
  // Three copies are needed: built keeps the matrix as the parameters give it, repaired may be
  // shrunk, and factor is overwritten by the Cholesky routine. The penalty later compares the
  // first two.
  std::copy_n(state.built.begin(), triangle, state.repaired.begin());
  std::copy_n(state.built.begin(), triangle, state.factor.begin());
  state.repairedLastCall = false;
  if (ldvPackedCholesky(n, 1e-8, nullptr, state.factor.data()) > 0) {
    double smallest = 0;
    ldvShrinkToDiagonalDominance(n, state.repaired.data(), &smallest, state.shrink.data());
    // The failed factorisation has already destroyed the contents of factor, so the second attempt
    // must start again from the repaired matrix.
    std::copy_n(state.repaired.begin(), triangle, state.factor.begin());
    ldvPackedCholesky(n, 1e-8, nullptr, state.factor.data());
    state.repairedLastCall = true;
  }
  // The negated comparison also rejects a NaN pivot.
  for (int32_t j = 0; j < n; ++j)
    if (!(state.factor[packedAt(j, j)] > kTinyPivot)) return false;
  return true;
}

// The correlation penalty of a repaired matrix: its value (added by the caller) and, with a
// gradient, its scores.
double correlationPenalty(LdvLikelihoodContext& context, const LdvMultiState& state, int32_t n,
                          double* gradient) {
  if (!state.repairedLastCall || context.penaltyOff) return 0;
  context.penaltyActive |= 2;
  double squares = 0;
  // The repair changes off-diagonal elements alone, so the diagonal adds 0. A correlation of 0.9
  // shrunk to 0.6 adds 0.3 squared, a penalty of 9e38, and its score below is 2e40 * 0.3 = 6e39.
  for (size_t k = 0; k < packedAt(n, 0); ++k) {
    const double d = state.built[k] - state.repaired[k];
    squares += d * d;
  }
  const double penalty = kCorrelationPenalty * squares;
  context.penaltySum += penalty;
  if (gradient != nullptr)
    for (int32_t r = 1; r < n; ++r)
      for (int32_t c = 0; c < r; ++c)
        if (const ParameterRecord* p = state.pairParameter[pairAt(r, c)]; p != nullptr)
          gradient[p->activeIndex] +=
              2 * kCorrelationPenalty *
              (state.built[packedAt(r, c)] - state.repaired[packedAt(r, c)]);
  return penalty;
}

// Runs one full evaluation: order the equations, build and factor the correlations, then sum the
// weighted observation terms. Either output may be null; both are cleared before the first early
// return, so a failed call leaves no values from a previous one, though a failure during the pass
// can leave partial sums. Failures are reported as kLdvHuge in the return value.
double evaluateJoint(LdvLikelihoodContext& context, const int32_t* indices, int32_t n,
                     double* gradient, double* matrix, bool addPenalty) {
  context.errorFlag = 0;
  context.penaltyActive = 0;
  context.penaltySum = 0;
  context.wantDerivatives = gradient != nullptr || matrix != nullptr;
  const int32_t count = context.parameterCount;
  if (gradient != nullptr) std::fill(gradient, gradient + count, 0.0);
  if (matrix != nullptr)
    std::fill(matrix, matrix + static_cast<int64_t>(count) * (count + 1) / 2, 0.0);
  // The state must have been prepared for at least n equations, and fewer than three equations are
  // refused.
  LdvMultiState* statePointer = context.multivariate;
  if (statePointer == nullptr || indices == nullptr || n < 3 || statePointer->size < n)
    return kLdvHuge;
  LdvMultiState& state = *statePointer;
  double* observationGradient = nullptr;
  if (context.wantDerivatives) {
    // The score routines write one observation's scores into this buffer. They reach the caller's
    // gradient or matrix only once the observation is complete and its weight is known.
    context.obsGradient = context.gradientBuffer;
    observationGradient = context.gradientBuffer;
  }

  // Positions: truncated, regular, censored, then discrete equations, each group in equation
  // order. With the truncated ones first, the factor of their correlations is the leading block
  // of L.
  std::copy_n(indices, n, state.order.begin());
  // The sort must be stable to keep equation order within a kind. From here on the state's arrays
  // are indexed by position, and order[k] leads back to the equation.
  std::stable_sort(state.order.begin(), state.order.begin() + n, [&](int32_t a, int32_t b) {
    return positionRank(context.equations[a].response->kind) <
           positionRank(context.equations[b].response->kind);
  });
  int32_t truncated = 0;
  while (truncated < n &&
         context.equations[state.order[static_cast<size_t>(truncated)]].response->kind ==
             kResponseTruncated)
    ++truncated;

  double total = 0;
  for (int32_t k = 0; k < n; ++k) {
    const EquationRecord& e = context.equations[state.order[static_cast<size_t>(k)]];
    // A scale without HETERO is the same for all observations, so it is computed once here and its
    // penalty enters the total once, without a weight. HETERO scales wait for the observation
    // loop.
    if (e.hasHetero) continue;
    int32_t clamped = 0;
    PenaltyTriple penalty{};
    state.scales[static_cast<size_t>(k)] = ldvEquationScale(
        context, e, &clamped, &state.scaleDerivatives[static_cast<size_t>(k)], &penalty);
    if (clamped != 0 && !context.penaltyOff) total += chargePenalty(context, e, penalty, false);
  }

  // Without a usable factor no observation is read. The penalties are still added to kLdvHuge, and
  // the correlation penalty is recorded in the context.
  if (!buildCorrelations(context, state, n))
    return kLdvHuge + total + correlationPenalty(context, state, n, nullptr);
  if (context.wantDerivatives && state.instance != nullptr)
    state.instance->ops->prepareDerivatives(state.instance, state.factor.data());
  // L has just been rebuilt, so anything kept from its leading block for the truncation correction
  // is out of date.
  state.leadingBlockFresh = false;

  VxsorbetProblem& record = state.record;
  record.componentCount = n;
  record.cholesky = state.factor.data();
  record.wantDerivatives = context.wantDerivatives ? 1 : 0;
  // Restarting from the same seed in every call gives observation i the same seed at different
  // parameter values, so differences in the objective do not come from new random draws.
  int32_t seed = state.baseSeed;
  context.source.first(context, context.equations[state.order[0]].response->kind);
  while (context.source.next(context) != 0) {
    // A skipped observation leaves the seed as it is, because the seed advances at the end of the
    // loop body.
    if (context.skipObservation != 0) continue;
    if (observationGradient != nullptr)
      std::fill(observationGradient, observationGradient + count, 0.0);
    double sum = 0;
    for (int32_t k = 0; k < n; ++k) {
      const auto kk = static_cast<size_t>(k);
      const EquationRecord& e = context.equations[state.order[kk]];
      if (ldvLinearPredictor(context, &state.predictors[kk], e) != 0) return kLdvHuge;
      if (e.hasHetero) {
        int32_t clamped = 0;
        PenaltyTriple penalty{};
        state.scales[kk] =
            ldvEquationScale(context, e, &clamped, &state.scaleDerivatives[kk], &penalty);
        // This penalty joins the observation's sum and is therefore weighted with it. Its scores
        // go into the buffer, which must already be cleared.
        if (clamped != 0 && !context.penaltyOff) sum += chargePenalty(context, e, penalty, true);
      }
      double limits[2] = {0, 0};
      double jacobian = 0;
      // With the true argument a truncated response is read as a regular one and enters the joint
      // term as a point; the truncation itself is accounted for by the correction further down.
      const int32_t code = ldvResponseLimits(context, e, limits, true, &jacobian);
      state.kinds[kk] = code;
      sum += jacobian;
      // The density of y is the standardised density divided by sigma, so -log L gains log sigma:
      // 0.693 for a sigma of 2. Probabilities of intervals and tails need no such term.
      if (code == kLdvPointValue) sum += std::log(state.scales[kk]);
      state.limits[2 * kk] = standardise(limits[0], state.predictors[kk], state.scales[kk]);
      state.limits[2 * kk + 1] =
          code == kLdvBetweenLimits ? standardise(limits[1], state.predictors[kk], state.scales[kk])
                                    : 0.0;
      state.categories[kk] = e.response->kind == kResponseDiscrete
                                 ? context.responseCodes[e.response->designPosition]
                                 : 0;
    }
    // The record already points at the state's limits, kinds and derivative arrays, so the seed is
    // all that must be passed on here. The limits of all positions have to be filled in first.
    record.seed = seed;
    if (state.instance == nullptr || state.instance->ops->evaluate(state.instance, &record) != 0)
      return kLdvHuge;
    sum += record.value;
    if (context.logitEquationCount > 0) sum += ldvIndependentLogitTerms(context);
    if (context.wantDerivatives) {
      // The derivatives are by standardised limits; this turns them into scores of each equation's
      // own parameters, using the scale and scale derivatives stored above.
      for (int32_t k = 0; k < n; ++k) {
        const auto kk = static_cast<size_t>(k);
        const double z[2] = {state.limits[2 * kk], state.limits[2 * kk + 1]};
        const double d[2] = {state.limitDerivatives[2 * kk], state.limitDerivatives[2 * kk + 1]};
        ldvAddJointEquationScore(context, context.equations[state.order[kk]], context.obsGradient,
                                 state.kinds[kk], state.categories[kk], z, d, state.scales[kk],
                                 state.scaleDerivatives[kk]);
      }
      // Pair parameters and correlation derivatives share the pairAt index over positions, so no
      // translation back to equation numbers is needed.
      for (int32_t r = 1; r < n; ++r)
        for (int32_t c = 0; c < r; ++c)
          if (const ParameterRecord* p = state.pairParameter[pairAt(r, c)]; p != nullptr)
            context.obsGradient[p->activeIndex] += state.correlationDerivatives[pairAt(r, c)];
    }
    // The truncated equations hold the first positions, so their count is enough to identify them.
    // The correction receives the same seed as the joint term.
    if (truncated > 0) {
      double correction = 0;
      if (!ldvMultiTruncationCorrection(context, state, truncated, seed, &correction))
        return kLdvHuge;
      sum += correction;
    }
    // A sum that is not a number cannot be computed either.
    if (!(sum <= kLdvHuge)) return kLdvHuge;
    const double w = ldvObservationWeight(context);
    total += w * sum;
    if (gradient != nullptr)
      for (int32_t k = 0; k < count; ++k) gradient[k] += w * observationGradient[k];
    // The weight multiplies the outer product once, giving w g g', so the unweighted observation
    // scores are passed.
    if (matrix != nullptr)
      ldvPackedRankOneUpdate(observationGradient, nullptr, count, 0, w, matrix, nullptr);
    seed = ldvNextMultiSeed(seed);
  }
  // Called even when the penalty is not added, because it also records the penalty in the context.
  // It adds scores to the gradient directly, outside the observation weights.
  const double penalty = correlationPenalty(context, state, n, gradient);
  return addPenalty ? total + penalty : total;
}

void finish(LdvKernelCall& call, double objective) {
  call.objective = objective;
  if (call.objectiveCopy != nullptr) *call.objectiveCopy = objective;
}

}  // namespace

// Computes 16807 * seed mod 2147483647 by Schrage's split, which keeps the intermediate products
// within 32 bits. Seed 1 gives 16807; seed 127773 gives -2836, which is brought back to
// 2147480811. The seed must lie between 1 and 2147483646, since 0 would stay 0.
int32_t ldvNextMultiSeed(int32_t seed) {
  const int32_t next = 16807 * (seed % 127773) - 2836 * (seed / 127773);
  return next < 0 ? next + 2147483647 : next;
}

// Sizes the work arrays for n equations, with n(n+1)/2 elements for a packed matrix and n(n-1)/2
// for pairs: 6 and 3 for n = 3. It must run before an evaluation with that many equations.
void ldvPrepareMultiState(LdvMultiState& state, int32_t n) {
  const auto m = static_cast<size_t>(n);
  const size_t triangle = m * (m + 1) / 2, pairs = m * (m - 1) / 2;
  state.size = n;
  state.order.assign(m, 0);
  state.kinds.assign(m, 0);
  state.categories.assign(m, 0);
  state.pairParameter.assign(pairs, nullptr);
  state.built.assign(triangle, 0.0);
  state.repaired.assign(triangle, 0.0);
  state.factor.assign(triangle, 0.0);
  state.shrink.assign(m, 0.0);
  state.limits.assign(2 * m, 0.0);
  state.work.assign(m, 0.0);
  state.limitDerivatives.assign(2 * m, 0.0);
  state.correlationDerivatives.assign(pairs, 0.0);
  state.predictors.assign(m, 0.0);
  state.scales.assign(m, 1.0);
  state.scaleDerivatives.assign(m, ScaleDerivatives{});
  state.truncatedAt.assign(m, 0);
  state.truncatedCodes.assign(m, 0);
  state.truncatedLimits.assign(2 * m, 0.0);
  // The record borrows the arrays' storage, so resizing one of them elsewhere would leave it with
  // a stale pointer. The seed, the derivative flag and the actual component count are set again
  // during an evaluation.
  VxsorbetProblem& record = state.record;
  record.componentCount = n;
  record.kinds = state.kinds.data();
  record.limits = state.limits.data();
  record.work = state.work.data();
  record.cholesky = state.factor.data();
  record.limitDerivatives = state.limitDerivatives.data();
  record.correlationDerivatives = state.correlationDerivatives.data();
}

int32_t ldvMultiObjective(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  LdvLikelihoodContext& context = *call.context;
  finish(call, evaluateJoint(context, context.jointEquations, context.jointEquationCount, nullptr,
                             nullptr, true));
  return 0;
}

// The objective comes from the same pass as the gradient, so it is stored as well and needs no
// separate call.
int32_t ldvMultiGradient(LdvKernelCall& call) {
  ++call.gradientEvaluations;
  LdvLikelihoodContext& context = *call.context;
  finish(call, evaluateJoint(context, context.jointEquations, context.jointEquationCount,
                             call.gradient, nullptr, true));
  return 0;
}

int32_t ldvMultiHessian(LdvKernelCall& call) {
  // Without a destination there is nothing to compute, and the context keeps its state from the
  // previous evaluation.
  if (call.hessian == nullptr) return 0;
  LdvLikelihoodContext& context = *call.context;
  // The outer product only records the correlation penalty.
  evaluateJoint(context, context.jointEquations, context.jointEquationCount, nullptr, call.hessian,
                false);
  return 0;
}

int32_t ldvMultiObjectiveVs(LdvKernelCall& call) {
  ++call.objectiveEvaluations;
  LdvLikelihoodContext& context = *call.context;
  const double objective = evaluateJoint(context, context.jointEquations,
                                         context.jointEquationCount, nullptr, nullptr, true);
  // The evaluation clears the error flag at its start, so a set flag belongs to this pass. The
  // previous objective then stays in the call record, although the evaluation has been counted.
  if (context.errorFlag != 0) return 1;
  finish(call, objective);
  return 0;
}

int32_t ldvMultiGradientVs(LdvKernelCall& call) { return ldvMultiGradient(call); }

int32_t ldvMultiHessianVs(LdvKernelCall& call) { return ldvMultiHessian(call); }

// Takes the equation list from its caller instead of the context and can fill gradient and matrix
// in one pass. No call record is involved, so no evaluation is counted.
double ldvMultiLogLikBayes(LdvLikelihoodContext& context, const int32_t* equations, int32_t count,
                           double* gradient, double* matrix) {
  return evaluateJoint(context, equations, count, gradient, matrix, true);
}

// Fills a packed correlation matrix in the order of the given list, not in sorted positions. The
// optional map translates list entries to equation numbers. In parameterIndex, -1 marks the
// diagonal and pairs without an active parameter, whose correlation is 0.
int32_t ldvCollectPairParameters(const LdvLikelihoodContext& context, double* matrix,
                                 const int32_t* equations, int32_t count, const int32_t* map,
                                 int32_t* parameterIndex) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t a = map != nullptr ? map[equations[i]] : equations[i];
    for (int32_t j = 0; j < i; ++j) {
      const int32_t b = map != nullptr ? map[equations[j]] : equations[j];
      const ParameterRecord* p = ldvFindPairCorrelation(context, a, b);
      const bool active = ldvParameterActive(p);
      matrix[packedAt(i, j)] = active ? ldvParameterValue(p) : 0.0;
      if (parameterIndex != nullptr) parameterIndex[packedAt(i, j)] = active ? p->activeIndex : -1;
    }
    matrix[packedAt(i, i)] = 1.0;
    if (parameterIndex != nullptr) parameterIndex[packedAt(i, i)] = -1;
  }
  return 0;
}

}  // namespace limdep
