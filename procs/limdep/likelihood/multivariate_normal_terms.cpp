// Multivariate normal terms by sequential conditioning (blended over orders of the components,
// most restrictive first), and the Monte Carlo integrator.
#include "procs/limdep/likelihood/multivariate_normal_terms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "interval/multivariate_normal.h"
#include "interval/probability.h"
#include "procs/limdep/likelihood/tail_guard.h"
#include "random/stream_ops.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace limdep {

namespace {
constexpr double kHuge = 1.3407807929942596e154;
constexpr double kHalfLargest = 8.98846567431158e307;
constexpr double kLargest = kRtLargestDouble;
constexpr double kCholeskyStep = 1e-4;
constexpr uint32_t kAllocationFlags = 0x2000;

int64_t packedIndex(int64_t row, int64_t column) { return row * (row + 1) / 2 + column; }
int64_t pairIndex(int64_t row, int64_t column) { return column + row * (row - 1) / 2; }

// One evaluation: the integrand at a fresh draw, averaged with its antithetic twin.
double evaluateOnce(McIntegrationSpec& spec) {
  spec.draw(spec.drawContext, spec.dimension, spec.buffer);
  double value = 0;
  spec.integrand(spec.integrandContext, spec.dimension, spec.buffer, &value);
  if (spec.antithetic == 0) return value;
  for (int32_t i = 0; i < spec.dimension; ++i) spec.buffer[i] = 1 - spec.buffer[i];
  double twin = 0;
  spec.integrand(spec.integrandContext, spec.dimension, spec.buffer, &twin);
  return (value + twin) / 2;
}

void runBatch(McIntegrationSpec& spec, McEstimate& estimate, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const double x = evaluateOnce(spec);
    const double n = ++estimate.evaluations;
    const double d = (x - estimate.mean) / n;
    estimate.mean += d;
    estimate.meanVariance = estimate.meanVariance * (n - 2) / n + d * d;
  }
  estimate.errorBound = 3 * std::sqrt(estimate.meanVariance);
}

// -log of the density of the leading value components, adding w as it goes; false when the sum
// overflows.
bool addLeadingValues(MvnProblem& problem, double* total) {
  const double* L = problem.cholesky;
  int32_t j = 0;
  for (; j < problem.componentCount && problem.kinds[j] == kMvnValue; ++j) {
    const double* row = L + packedIndex(j, 0);
    double m = 0;
    for (int32_t k = 0; k < j; ++k) m += row[k] * problem.work[k];
    const double diagonal = row[j];
    double h = problem.limits[2 * j] - m / diagonal;
    double c = std::log(diagonal) + h * h / 2 + kIvlLogSqrtTwoPi;
    if (std::fabs(h) > kHuge) {
      c = std::log(diagonal) + kHalfLargest;
      if (h < 0) h = -kHuge;
    }
    problem.work[j] = h;
    if ((*total > 0 && c > 0 && c > kLargest - *total) ||
        (*total < 0 && c < 0 && c < *total - kLargest))
      return false;
    *total += c;
  }
  problem.leadingValueCount = j;
  return true;
}

void scaleLimits(MvnProblem& problem, bool divide) {
  for (int32_t j = 0; j < problem.componentCount; ++j) {
    const double diagonal = problem.cholesky[packedIndex(j, j)];
    const int32_t limits = problem.kinds[j] == kMvnBetween ? 2 : 1;
    for (int32_t k = 0; k < limits; ++k)
      problem.limits[2 * j + k] =
          divide ? problem.limits[2 * j + k] / diagonal : problem.limits[2 * j + k] * diagonal;
  }
}

// The parts of the term with the components in the record's current order: the value
// components' sum and the probability of the limited ones; false when the sum overflows.
struct TermParts {
  double values = 0;
  double probability = 1;
  int32_t remaining = 0;
};

bool termInOrder(MvnProblem& problem, TermParts& parts) {
  scaleLimits(problem, true);
  parts = TermParts{};
  if (!addLeadingValues(problem, &parts.values)) {
    scaleLimits(problem, false);
    return false;
  }
  const int32_t remaining = problem.componentCount - problem.leadingValueCount;
  parts.remaining = remaining;
  if (remaining == 1) {
    problem.simulatedCount = 0;
    ldvMvnIntegrandCallback(&problem, 0, nullptr, &parts.probability);
  } else if (remaining > 1) {
    auto* stream = static_cast<RandomStream*>(problem.integration.drawContext);
    // The same seed for every evaluation: common random numbers across the objective and its
    // finite differences.
    rngInitStreamWithSeed(static_cast<uint64_t>(static_cast<int64_t>(problem.seed)), stream);
    problem.simulatedCount = remaining - 1;
    stream->fillCount = static_cast<uint64_t>(remaining - 1);
    stream->fillOut = problem.integration.buffer;
    problem.integration.dimension = remaining - 1;
    McEstimate estimate;
    ldvMcIntegrate(problem.integration, estimate);
    parts.probability = estimate.mean;
  }
  scaleLimits(problem, false);
  return true;
}

bool ownOrder(const std::vector<int32_t>& order) {
  for (size_t j = 0; j < order.size(); ++j)
    if (order[j] != static_cast<int32_t>(j)) return false;
  return true;
}

}  // namespace

int32_t ldvMcIntegrate(McIntegrationSpec& spec, McEstimate& estimate) {
  if (spec.dimension < 1) return -1;
  if (spec.buffer == nullptr) {
    if (spec.allocator == nullptr || spec.allocator->allocate == nullptr) return -2;
    spec.buffer = static_cast<double*>(
        spec.allocator->allocate(spec.allocator, int64_t{spec.dimension} * 8, kAllocationFlags));
    if (spec.buffer == nullptr) return -2;
  }
  if (spec.fixedCount != 0 && spec.modeFlag != 0) return -3;
  estimate = McEstimate{};
  if (spec.fixedCount != 0) {
    runBatch(spec, estimate, spec.fixedEvaluations);
    return 0;
  }
  const int32_t budget = spec.antithetic != 0 ? spec.maxEvaluations / 2 : spec.maxEvaluations;
  if (budget <= 0) return -3;
  int32_t batch = std::min(10 * spec.dimension + 25, budget);
  for (;;) {
    runBatch(spec, estimate, batch);
    // The mean is not taken in absolute value: a negative estimate leaves only the absolute
    // tolerance.
    const double tolerance =
        std::max(spec.absoluteTolerance, estimate.mean * spec.relativeTolerance);
    if (tolerance >= estimate.errorBound) return 0;
    if (estimate.evaluations >= budget) return 1;
    const int32_t left = budget - estimate.evaluations;
    const double wanted =
        tolerance > 0 ? batch * std::pow(estimate.errorBound / tolerance, 2) : left;
    batch = std::min(std::max(static_cast<int32_t>(std::min<double>(std::floor(wanted), left)), 10),
                     left);
  }
}

int32_t ldvMvnIntegrandCallback(void* context, int32_t, const double* uniforms, double* value) {
  MvnProblem& problem = *static_cast<MvnProblem*>(context);
  // The limits were divided by their diagonals for the leading values (termInOrder).
  IvlMvnTerm term{problem.componentCount, problem.kinds, problem.limits, problem.cholesky,
                  problem.work};
  term.limitsPerDiagonal = true;
  *value = ivlMvnConditionalProduct(term, IvlMvnStart{problem.leadingValueCount, 0, 1.0}, uniforms);
  return 0;
}

int32_t ldvMvnDrawCallback(void* stream, int32_t, double*) {
  rngFillBlock(static_cast<RandomStream*>(stream));
  return 0;
}

double ldvMvnNegLogProbability(const double tailGuard[3], MvnProblem& problem) {
  // The probability is the blend of the sampler's estimates over its orders of the components
  // (each order conditions the same components, so the value components' sum is the same);
  // the record's own arrays come back untouched.
  ldvMvnOrderings(problem, problem.orderings);
  int32_t* const kinds = problem.kinds;
  double* const limits = problem.limits;
  double* const cholesky = problem.cholesky;
  TermParts parts;
  double probability = 0, weights = 0;
  for (const MvnOrdering& ordering : problem.orderings) {
    const bool own = ownOrder(ordering.order);
    if (!own) {
      if (!ldvMvnReorder(problem, ordering.order)) continue;
      problem.kinds = problem.orderedKinds.data();
      problem.limits = problem.orderedLimits.data();
      problem.cholesky = problem.orderedCholesky.data();
    }
    const bool computed = termInOrder(problem, parts);
    problem.kinds = kinds;
    problem.limits = limits;
    problem.cholesky = cholesky;
    if (!computed) return kRtMissing;
    probability += ordering.weight * parts.probability;
    weights += ordering.weight;
  }
  if (!(weights > 0)) {  // no reordered factor could be had: the components' own order
    if (!termInOrder(problem, parts)) return kRtMissing;
    probability = parts.probability;
    weights = 1;
  }
  double total = parts.values;
  if (parts.remaining >= 1) total += ldvGuardedNegLog(tailGuard, probability / weights);
  return total;
}

int32_t ldvMvnEvaluate(const double tailGuard[3], MvnProblem& problem, bool wantDerivatives) {
  const double f = ldvMvnNegLogProbability(tailGuard, problem);
  if (!std::isfinite(f) || rtIsMissing(f)) return 1;
  problem.value = f;
  if (!wantDerivatives) return 0;
  const int32_t n = problem.componentCount;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t limits = problem.kinds[i] == kMvnBetween ? 2 : 1;
    problem.limitDerivatives[2 * i + 1] = 0;
    for (int32_t k = 0; k < limits; ++k) {
      double& limit = problem.limits[2 * i + k];
      const double saved = limit;
      limit += problem.step;
      problem.limitDerivatives[2 * i + k] =
          (ldvMvnNegLogProbability(tailGuard, problem) - f) / problem.step;
      limit = saved;
    }
  }
  double* L = problem.cholesky;
  for (int32_t r = 1; r < n; ++r) {
    double* row = L + packedIndex(r, 0);
    for (int32_t c = 0; c < r; ++c) {
      // The step points towards zero; the row keeps its unit length through its diagonal.
      const double delta = row[c] >= 0 ? -kCholeskyStep : kCholeskyStep;
      const double savedElement = row[c], savedDiagonal = row[r];
      row[c] += delta;
      double squares = 0;
      for (int32_t k = 0; k < r; ++k) squares += row[k] * row[k];
      row[r] = std::sqrt(1 - squares);
      problem.choleskyDerivatives[pairIndex(r, c)] =
          (ldvMvnNegLogProbability(tailGuard, problem) - f) / delta;
      row[c] = savedElement;
      row[r] = savedDiagonal;
    }
  }
  // d/d(correlations) = J^-T d/d(Cholesky elements).
  const int64_t o = int64_t{n} * (n - 1) / 2;
  for (int64_t q = 0; q < o; ++q) {
    double sum = 0;
    for (int64_t p = q; p < o; ++p)
      sum += problem.choleskyDerivatives[p] * problem.jacobianInverse[packedIndex(p, q)];
    problem.correlationDerivatives[q] = sum;
  }
  return 0;
}

int32_t ldvMvnCorrelationJacobian(MvnProblem& problem) {
  const int32_t n = problem.componentCount;
  const double* L = problem.cholesky;
  const auto l = [L](int64_t r, int64_t c) { return L[packedIndex(r, c)]; };
  const int64_t o = int64_t{n} * (n - 1) / 2;
  double* J = problem.jacobian;
  std::fill(J, J + o * (o + 1) / 2, 0.0);
  // rho_ij = sum_{k<j} L_ik L_jk + L_ij L_jj with L_jj = sqrt(1 - sum_{b<j} L_jb^2).
  for (int64_t i = 1; i < n; ++i)
    for (int64_t j = 0; j < i; ++j) {
      const int64_t row = pairIndex(i, j);
      J[packedIndex(row, row)] = l(j, j);
      for (int64_t b = 0; b < j; ++b) {
        J[packedIndex(row, pairIndex(i, b))] = l(j, b);
        J[packedIndex(row, pairIndex(j, b))] = l(i, b) - l(i, j) * l(j, b) / l(j, j);
      }
    }
  // The inverse of the lower triangle by forward substitution, one column at a time.
  double* inverse = problem.jacobianInverse;
  for (int64_t q = 0; q < o; ++q) {
    inverse[packedIndex(q, q)] = 1 / J[packedIndex(q, q)];
    for (int64_t p = q + 1; p < o; ++p) {
      double sum = 0;
      for (int64_t k = q; k < p; ++k) sum += J[packedIndex(p, k)] * inverse[packedIndex(k, q)];
      inverse[packedIndex(p, q)] = -sum / J[packedIndex(p, p)];
    }
  }
  return 0;
}

int32_t ldvRegisterMvnCallbacks(MvnProblem& problem) {
  problem = MvnProblem{};
  problem.integration.draw = ldvMvnDrawCallback;
  problem.integration.integrand = ldvMvnIntegrandCallback;
  return 0;
}

}  // namespace limdep
