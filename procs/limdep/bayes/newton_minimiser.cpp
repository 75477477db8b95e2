// The damped Newton minimiser: ridge-regularised Newton steps with backtracking.
#include "procs/limdep/bayes/newton_minimiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace limdep {

namespace {

constexpr double kEpsilon = 1.110223024625157e-13;
constexpr double kLargestLength = 10;
constexpr double kSufficientDecrease = 0.05;

int64_t packedSize(int32_t n) { return static_cast<int64_t>(n) * (n + 1) / 2; }

double dot(const double* a, const double* b, int32_t n) {
  double s = 0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Factors the packed matrix row by row with pivot threshold t; false at the first row whose
// residual is not above t (a NaN residual is not).
bool factorRows(int32_t n, double* factor, double t) {
  for (int32_t k = 0; k < n; ++k)
    if (!(ssnCholeskyRow(k, factor, t) > t)) return false;
  return true;
}

// Backtracking from the saved parameters along `step`; the accepted length, or 0 when no length
// decreases the objective enough (the parameters then stay at the last trial point).
double lineSearch(void* context, MinimizerState& state, int32_t n, const double* step,
                  MinimizerObjective objective) {
  const double* x0 = state.savedParameters;
  const double f0 = state.objective;
  if (std::sqrt(dot(x0, x0, n)) * kEpsilon >= std::sqrt(dot(step, step, n))) {
    state.previousObjective = state.objective;
    return 0;
  }
  const double slope = -kSufficientDecrease * dot(state.gradient, step, n);
  if (kEpsilon * std::fabs(f0) > slope) return 0;
  double length = std::min(kLargestLength, 2.0) / 2;
  for (;;) {
    ssnAxpyCopy(state.parameters, x0, step, n, length);
    const double f = objective(context);
    if (f0 - f >= slope * length) {
      state.previousObjective = f0;
      state.objective = f;
      return length;
    }
    length /= 2;
    if (length <= kEpsilon) return 0;
  }
}

}  // namespace

void ldvSolveLower(int32_t n, const double* factor, double* b) {
  SsnTriangularSolveOptions options;
  options.triangle = SsnTriangle::kLower;
  options.zeroDiagonal = SsnZeroDiagonal::kZero;
  ssnTriangularSolve(factor, n, b, options);
}

void ldvSolveUpper(int32_t n, const double* factor, double* y) {
  SsnTriangularSolveOptions options;
  options.triangle = SsnTriangle::kLowerTransposed;
  options.zeroDiagonal = SsnZeroDiagonal::kZero;
  ssnTriangularSolve(factor, n, y, options);
}

int32_t ldvMinimize(void* context, MinimizerState& state, const MinimizerSettings& settings,
                    double* ridgeFactor, MinimizerObjective objective,
                    MinimizerDerivatives derivatives, MinimizerConverged converged) {
  const int32_t n = settings.parameterCount;
  const int64_t k = packedSize(n);
  double* factor = state.work;
  double* step = state.work + k + n;
  state.objective = objective(context);
  derivatives(context);
  int32_t failedSearches = 0;
  for (int32_t iteration = 0; iteration < settings.iterationLimit; ++iteration) {
    *ridgeFactor = 0;
    double threshold = 0;
    for (;;) {
      std::memcpy(state.savedParameters, state.parameters, sizeof(double) * n);
      std::memcpy(factor, state.hessian, sizeof(double) * k);
      double ridge = 0;
      if (*ridgeFactor > 0) {
        ridge = *ridgeFactor * std::sqrt(dot(factor, factor, static_cast<int32_t>(k))) /
                static_cast<double>(k);
        if (ridge < settings.tolerance) ridge = 1;
      }
      double largestDiagonal = 0;
      for (int32_t i = 0; i < n; ++i) {
        factor[packedSize(i) + i] += ridge;
        largestDiagonal = std::max(largestDiagonal, factor[packedSize(i) + i]);
      }
      threshold = largestDiagonal * settings.tolerance;
      if (factorRows(n, factor, threshold)) break;
      *ridgeFactor = *ridgeFactor == 0 ? settings.firstRidge : *ridgeFactor * settings.ridgeGrowth;
      if (*ridgeFactor > settings.largestRidge) {
        std::memcpy(state.parameters, state.savedParameters, sizeof(double) * n);
        return kMinimizeRidgeTooLarge;
      }
    }
    // The Newton step: the negated solution of H s = g through the factor.
    std::memcpy(step, state.gradient, sizeof(double) * n);
    ldvSolveLower(n, factor, step);
    ldvSolveUpper(n, factor, step);
    for (int32_t i = 0; i < n; ++i) step[i] = -step[i];

    if (lineSearch(context, state, n, step, objective) > 0) {
      failedSearches = 0;
    } else {
      if (failedSearches > n) return kMinimizeStopped;
      ++failedSearches;
    }
    derivatives(context);
    if (converged(context) != 0) continue;
    if (*ridgeFactor == 0) return kMinimizeConverged;
    // Converged on a ridged step: is the Hessian at the solution positive definite by itself?
    std::memcpy(factor, state.hessian, sizeof(double) * k);
    for (int32_t i = 0; i < n; ++i) ssnCholeskyRow(i, factor, threshold);
    for (int32_t i = 0; i < n; ++i)
      if (factor[packedSize(i) + i] < threshold) return kMinimizeSingularAtSolution;
    return kMinimizeConverged;
  }
  return kMinimizeStopped;
}

}  // namespace limdep
