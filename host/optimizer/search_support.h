// What the optimizer server's searches share: the evaluator that counts calls and keeps the
// iteration history, and the Cholesky factor and solve of small dense matrices.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/optimizer/bounded_derivatives.h"
#include "host/optimizer/minimisation_techniques.h"
#include "statespace/dense_algebra.h"

namespace host::optserver {

constexpr double kInf = std::numeric_limits<double>::infinity();
// An objective at or above this is one that cannot be computed.
constexpr double kUncomputable = 1.3407807929942596e154;
constexpr double kHessianStep = 1e-5;
constexpr double kFunctionSize = 1e-6;  // the least |f| the relative criteria divide by

inline bool computable(double f) { return std::isfinite(f) && std::fabs(f) < kUncomputable; }

// The Euclidean length of the step from `from` to `to`.
inline double stepLength(const std::vector<double>& from, const std::vector<double>& to) {
  double s = 0.0;
  for (size_t i = 0; i < from.size(); ++i) s += (to[i] - from[i]) * (to[i] - from[i]);
  return std::sqrt(s);
}

// The trust-region rule for a trial step of length `norm` that was predicted to lower f by
// `predicted` (`computed`: the objective was computed at the trial point): the ratio of the
// actual to the predicted decrease quarters the radius below 1/4 and doubles it above 3/4 when
// the step reached the edge. Whether the step is taken: the ratio above 1e-4 and f lower.
inline bool trustRegionAccepts(bool computed, double f, double fTrial, double predicted,
                               double norm, double& radius) {
  const double ratio = computed && predicted > 0.0 ? (f - fTrial) / predicted : -1.0;
  if (ratio < 0.25)
    radius = 0.25 * std::min(radius, std::max(norm, 1e-300));
  else if (ratio > 0.75 && norm >= 0.99 * radius)
    radius *= 2.0;
  return computed && ratio > 1e-4 && fTrial < f;
}

// Counts evaluations, keeps the best point and the iteration history.
struct Evaluator {
  const Problem& problem;
  const Criteria& criteria;
  Outcome& out;
  bool failed = false;

  int32_t n() const { return problem.n; }

  // Objective only; false when it cannot be computed there.
  bool value(const double* x, double& f) {
    ++out.functionCalls;
    if (problem.objective(x, &f) != 0) {
      failed = true;
      return false;
    }
    return computable(f);
  }
  bool valueAndGradient(const double* x, double& f, std::vector<double>& g) {
    ++out.functionCalls;
    g.assign(size_t(n()), 0.0);
    if (problem.gradient(x, &f, g.data()) != 0) {
      failed = true;
      return false;
    }
    if (!computable(f)) return false;
    for (double gi : g)
      if (!std::isfinite(gi)) return false;
    return true;
  }
  // The full (row-major) matrix of second derivatives by central differences of the gradient.
  // With cautious bounds a column whose step would reach past a bound differences one-sided
  // from x instead of from the bound: the objective may be uncomputable on the bound itself.
  bool hessian(const std::vector<double>& x, std::vector<double>& full) {
    std::vector<double> packed;
    std::vector<double> lower = problem.lower, upper = problem.upper;
    for (int32_t i = 0; i < n() && problem.cautiousBounds; ++i) {
      const double unit = problem.stepUnits.empty() ? 1.0 : problem.stepUnits[i];
      const double h = kHessianStep * std::max(unit, std::fabs(x[i]));
      if (x[i] - h < lower[i]) lower[i] = x[i];
      if (x[i] + h > upper[i]) upper[i] = x[i];
    }
    const GradientAt gradient = [this](const double* p, double* f, double* g) {
      ++out.functionCalls;
      const int32_t status = problem.gradient(p, f, g);
      return status != 0 || !computable(*f) ? int32_t{1} : int32_t{0};
    };
    if (secondDerivativesFromGradients(
            n(), lower.data(), upper.data(), x.data(), kHessianStep, gradient, packed,
            problem.stepUnits.empty() ? nullptr : problem.stepUnits.data()) != 0)
      return false;
    const int32_t k = n();
    full.assign(size_t(k) * size_t(k), 0.0);
    for (int32_t i = 0; i < k; ++i)
      for (int32_t j = 0; j <= i; ++j)
        full[size_t(i) * k + j] = full[size_t(j) * k + i] = packed[size_t(i) * (i + 1) / 2 + j];
    return true;
  }
  void record(double f, double previous, const double* x, const double* g, double step) {
    ++out.iterations;
    IterationRecord r;
    r.iteration = out.iterations;
    r.functionCalls = out.functionCalls;
    r.objective = f;
    r.objectiveChange = previous - f;
    r.maxAbsGradient = g != nullptr ? maxProjectedGradient(problem, x, g) : 0.0;
    r.stepLength = step;
    out.history.push_back(r);
    if (problem.onIteration) problem.onIteration(r, x, g);
  }
  bool atLimit() const {
    return out.iterations >= criteria.maxIterations ||
           out.functionCalls >= criteria.maxFunctionCalls ||
           std::chrono::steady_clock::now() >= criteria.deadline;
  }
};

// Cholesky factor (lower, in place; the upper triangle is left as it is) of a k-by-k row-major
// matrix; false when not positive definite (a pivot not positive or not finite).
inline bool cholesky(std::vector<double>& a, int32_t k) {
  SsnCholeskyOptions options;
  options.input = options.output = SsnStorage::kDense;
  options.requireFinite = true;
  return ssnCholesky(a.data(), a.data(), k, options) == 0;
}

// Solves L Lᵀ x = b in place with the factor of `cholesky`.
inline void choleskySolve(const std::vector<double>& l, int32_t k, std::vector<double>& b) {
  SsnTriangularSolveOptions options;
  options.storage = SsnStorage::kDense;
  ssnTriangularSolve(l.data(), k, b.data(), options);
}

// A symmetric n-by-n matrix shifted along its diagonal until it factors (positive definite);
// false when no shift up to 1e12 times its largest diagonal does.
inline bool definiteFrom(std::vector<double> h, int32_t n, std::vector<double>& b) {
  double scale = 1e-8;
  for (int32_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(h[size_t(i) * n + i]));
  for (double shift = 0.0; shift < 1e12 * scale; shift = shift == 0.0 ? 1e-8 * scale : 10 * shift) {
    std::vector<double> trial = h;
    for (int32_t i = 0; i < n; ++i) trial[size_t(i) * n + i] += shift;
    std::vector<double> factor = trial;
    if (cholesky(factor, n) && std::isfinite(factor[size_t(n) * n - 1])) {
      b = std::move(trial);
      return true;
    }
  }
  return false;
}

}  // namespace host::optserver
