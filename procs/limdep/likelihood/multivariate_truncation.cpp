// The truncation correction of the multivariate family: the likelihood of an observation with
// truncated equations is the joint term divided by the probability that their latent values lie
// in their truncation regions, so log P of that region is added to -log L. The equations
// truncated at the observation are found first (an equation whose observation carries no limits
// drops out); one or two of them take the exact pair correction, three or more a simulated
// multivariate normal probability over the Cholesky factor of their correlations.
#include <algorithm>

#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_kernels.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {
namespace {

size_t packedAt(int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(r + 1) / 2 + static_cast<size_t>(c);
}
size_t pairAt(int32_t r, int32_t c) {
  return static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(r - 1) / 2;
}

// One or two truncated equations: the pair correction, with rho of the (possibly repaired)
// correlation matrix and its score carried to the pair's parameter.
double exactCorrection(LdvLikelihoodContext& context, const LdvMultiState& state, int32_t count) {
  SelectionPair pair;
  double input[5] = {0, 0, 0, 0, 0};
  for (int32_t k = 0; k < count; ++k) {
    const auto q = static_cast<size_t>(state.truncatedAt[static_cast<size_t>(k)]);
    pair.equations[k] = &context.equations[state.order[q]];
    pair.linearPredictors[k] = state.predictors[q];
    pair.scales[k] = state.scales[q];
    pair.scaleDerivatives[k] = state.scaleDerivatives[q];
  }
  if (count == 2) {
    const int32_t low = state.truncatedAt[0], high = state.truncatedAt[1];
    input[0] = state.repaired[packedAt(high, low)];
    pair.correlation = state.pairParameter[pairAt(high, low)];
  }
  return ldvTruncationCorrection(context, context.wantDerivatives ? context.obsGradient : nullptr,
                                 pair, 0, count, input);
}

// Three or more: the simulated probability of the region. The factor is the leading block of L
// when every truncated equation is limited at the observation (the truncated equations hold the
// first positions), else the factor of their submatrix of R'.
bool simulatedCorrection(LdvLikelihoodContext& context, LdvMultiState& state, int32_t count,
                         int32_t truncatedCount, int32_t seed, double* correction) {
  MvnProblem& problem = *state.truncation;
  problem.componentCount = count;
  for (int32_t k = 0; k < count; ++k) {
    problem.kinds[k] = state.truncatedCodes[static_cast<size_t>(k)];
    problem.limits[2 * k] = state.truncatedLimits[2 * static_cast<size_t>(k)];
    problem.limits[2 * k + 1] = state.truncatedLimits[2 * static_cast<size_t>(k) + 1];
  }
  problem.seed = seed;
  bool changed = false;
  if (count == truncatedCount) {
    if (!state.leadingBlockFresh) {
      std::copy_n(state.factor.begin(), packedAt(count, 0), problem.cholesky);
      state.leadingBlockFresh = changed = true;
    }
  } else {
    for (int32_t r = 0; r < count; ++r)
      for (int32_t c = 0; c <= r; ++c)
        problem.cholesky[packedAt(r, c)] = state.repaired[packedAt(
            state.truncatedAt[static_cast<size_t>(r)], state.truncatedAt[static_cast<size_t>(c)])];
    state.leadingBlockFresh = false;
    changed = true;
    // A principal submatrix of a positive definite matrix keeps its pivots at least as large
    // as the full factor's, so this fails only on a matrix the caller would not have used.
    if (ldvPackedCholesky(count, 1e-8, nullptr, problem.cholesky) != 0) return false;
  }
  if (changed && context.wantDerivatives) ldvMvnCorrelationJacobian(problem);
  if (ldvMvnEvaluate(context.tailGuard, problem, context.wantDerivatives) != 0) return false;
  *correction = -problem.value;
  if (!context.wantDerivatives) return true;
  for (int32_t k = 0; k < count; ++k) {
    const auto kk = static_cast<size_t>(k);
    const auto q = static_cast<size_t>(state.truncatedAt[kk]);
    const double z[2] = {state.truncatedLimits[2 * kk], state.truncatedLimits[2 * kk + 1]};
    const double e[2] = {-problem.limitDerivatives[2 * k], -problem.limitDerivatives[2 * k + 1]};
    ldvAddJointEquationScore(context, context.equations[state.order[q]], context.obsGradient,
                             state.truncatedCodes[kk], state.categories[q], z, e, state.scales[q],
                             state.scaleDerivatives[q]);
  }
  for (int32_t l = 1; l < count; ++l)
    for (int32_t m = 0; m < l; ++m)
      if (const ParameterRecord* p =
              state.pairParameter[pairAt(state.truncatedAt[static_cast<size_t>(l)],
                                         state.truncatedAt[static_cast<size_t>(m)])];
          p != nullptr)
        context.obsGradient[p->activeIndex] -= problem.correlationDerivatives[pairAt(l, m)];
  return true;
}

}  // namespace

void ldvPrepareMultiTruncation(LdvMultiState& state, const MultiTruncationSettings& settings) {
  state.truncation.reset();
  const int32_t m = settings.truncatedCount;
  if (m < 3) return;
  state.truncation = std::make_unique<MvnProblem>();
  MvnProblem& problem = *state.truncation;
  ldvRegisterMvnCallbacks(problem);
  const auto size = static_cast<size_t>(m);
  const size_t o = size * (size - 1) / 2, triangle = size * (size + 1) / 2;
  const size_t jacobian = o * (o + 1) / 2;
  state.truncationBlock.assign(2 * size + 2 * size + size + triangle + o + o + 2 * jacobian + size,
                               0.0);
  state.truncationKinds.assign(size, 0);
  double* next = state.truncationBlock.data();
  const auto carve = [&next](size_t count) {
    double* at = next;
    next += count;
    return at;
  };
  problem.limits = carve(2 * size);
  problem.limitDerivatives = carve(2 * size);
  problem.work = carve(size);
  problem.cholesky = carve(triangle);
  problem.choleskyDerivatives = carve(o);
  problem.correlationDerivatives = carve(o);
  problem.jacobian = carve(jacobian);
  problem.jacobianInverse = carve(jacobian);
  problem.integration.buffer = carve(size);
  problem.kinds = state.truncationKinds.data();
  problem.step = settings.step;
  problem.integration.fixedCount = 1;
  problem.integration.antithetic = 1;
  problem.integration.fixedEvaluations = std::max(settings.draws, 1);
  problem.integration.drawContext = settings.stream;
  problem.integration.integrandContext = &problem;
}

bool ldvMultiTruncationCorrection(LdvLikelihoodContext& context, LdvMultiState& state,
                                  int32_t truncatedCount, int32_t seed, double* correction) {
  *correction = 0;
  int32_t count = 0;
  for (int32_t q = 0; q < truncatedCount; ++q) {
    const auto qq = static_cast<size_t>(q);
    double limits[2] = {0, 0};
    const int32_t code =
        ldvResponseLimits(context, context.equations[state.order[qq]], limits, false, nullptr);
    if (code == kLdvPointValue) continue;
    const auto k = static_cast<size_t>(count++);
    state.truncatedAt[k] = q;
    state.truncatedCodes[k] = code;
    state.truncatedLimits[2 * k] = (limits[0] - state.predictors[qq]) / state.scales[qq];
    state.truncatedLimits[2 * k + 1] =
        code == kLdvBetweenLimits ? (limits[1] - state.predictors[qq]) / state.scales[qq] : 0.0;
  }
  if (count == 0) return true;
  if (count <= 2) {
    *correction = exactCorrection(context, state, count);
    return true;
  }
  if (state.truncation == nullptr) return false;
  return simulatedCorrection(context, state, count, truncatedCount, seed, correction);
}

}  // namespace limdep
