// Primal active-set method for the restricted least-squares weights. The working set holds the
// weights held at their bound 0; each step solves the Newton system on the free weights (with
// the sum restriction's Lagrange row), moves as far as the bounds allow (a bound that blocks
// joins the working set), and once the step vanishes releases the bound with the most negative
// multiplier, or stops when none is negative.
#include "engines/combine/restricted_least_squares.h"

#include <algorithm>
#include <cmath>

namespace combine {
namespace {

class Objective {
 public:
  Objective(const FitSpan& s, const std::vector<int32_t>& cols) : s_(s), cols_(cols) {}

  // g = F'(F w - y).
  std::vector<double> gradient(const std::vector<double>& w) const {
    const size_t k = cols_.size();
    std::vector<double> g(k, 0.0);
    for (int64_t t = 0; t < s_.rows; ++t) {
      double r = -s_.actual[static_cast<size_t>(t)];
      for (size_t p = 0; p < k; ++p) r += w[p] * s_.at(t, cols_[p]);
      for (size_t p = 0; p < k; ++p) g[p] += s_.at(t, cols_[p]) * r;
    }
    return g;
  }

  // k x k, row by row: F'F, or the central differences of the gradient around w.
  std::vector<double> hessian(const std::vector<double>& w, int32_t type) const {
    const size_t k = cols_.size();
    std::vector<double> h(k * k, 0.0);
    if (type == kHessianFiniteDifferences) {
      for (size_t q = 0; q < k; ++q) {
        const double step = std::cbrt(2.2e-16) * std::max(1.0, std::abs(w[q]));
        std::vector<double> up = w, down = w;
        up[q] += step;
        down[q] -= step;
        const std::vector<double> gu = gradient(up), gd = gradient(down);
        for (size_t p = 0; p < k; ++p) h[p * k + q] = (gu[p] - gd[p]) / (up[q] - down[q]);
      }
      for (size_t p = 0; p < k; ++p)  // symmetric part
        for (size_t q = p + 1; q < k; ++q) h[p * k + q] = h[q * k + p] =
            (h[p * k + q] + h[q * k + p]) / 2;
      return h;
    }
    for (int64_t t = 0; t < s_.rows; ++t)
      for (size_t p = 0; p < k; ++p)
        for (size_t q = 0; q < k; ++q) h[p * k + q] += s_.at(t, cols_[p]) * s_.at(t, cols_[q]);
    return h;
  }

 private:
  const FitSpan& s_;
  const std::vector<int32_t>& cols_;
};

// The Newton step on the free weights: H_FF p_F (+ mu 1) = -g_F (with 1'p_F = 0 under the sum
// restriction); p is 0 on the working set. False when the system is singular.
bool newtonStep(const std::vector<double>& h, const std::vector<double>& g,
                const std::vector<bool>& held, bool sumToOne, std::vector<double>& p,
                double& mu) {
  const size_t k = g.size();
  std::vector<size_t> free;
  for (size_t i = 0; i < k; ++i)
    if (!held[i]) free.push_back(i);
  p.assign(k, 0.0);
  mu = 0;
  if (free.empty()) return !sumToOne;
  const size_t m = free.size(), n = m + (sumToOne ? 1 : 0);
  std::vector<double> a(n * n, 0.0), b(n, 0.0), x;
  for (size_t r = 0; r < m; ++r) {
    for (size_t c = 0; c < m; ++c) a[r * n + c] = h[free[r] * k + free[c]];
    b[r] = -g[free[r]];
  }
  if (sumToOne)
    for (size_t r = 0; r < m; ++r) a[r * n + m] = a[m * n + r] = 1.0;
  if (!solveSystem(a, b, n, x)) {
    // Sources that repeat one another leave the objective flat along some direction: a small
    // ridge (Levenberg) picks the step of least length, which splits their weight evenly.
    double largest = 0;
    for (size_t r = 0; r < m; ++r) largest = std::max(largest, a[r * n + r]);
    for (size_t r = 0; r < m; ++r) a[r * n + r] += 1e-9 * std::max(largest, 1.0);
    if (!solveSystem(a, b, n, x)) return false;
  }
  for (size_t r = 0; r < m; ++r) p[free[r]] = x[r];
  if (sumToOne) mu = x[m];
  return true;
}

}  // namespace

bool restrictedLeastSquares(const FitSpan& s, const std::vector<int32_t>& cols,
                            const RestrictedProblem& problem, std::vector<double>& coef) {
  const size_t k = cols.size();
  if (k == 0) return false;
  const Objective objective(s, cols);
  // A feasible start: equal weights.
  std::vector<double> w(k, 1.0 / static_cast<double>(k));
  // The objective is quadratic: its Hessian is the same everywhere, formed once.
  const std::vector<double> h = objective.hessian(w, problem.hessian);
  std::vector<bool> held(k, false);
  std::vector<double> p;
  double mu = 0;
  int32_t refinements = 0;
  const size_t limit = 100 + 20 * k;
  for (size_t iteration = 0; iteration < limit; ++iteration) {
    const std::vector<double> g = objective.gradient(w);
    if (!newtonStep(h, g, held, problem.sumToOne, p, mu)) return false;
    double size = 0, scale = 1;
    for (size_t i = 0; i < k; ++i) {
      size = std::max(size, std::abs(p[i]));
      scale = std::max(scale, std::abs(w[i]));
    }
    // The step vanishes (to rounding; with a differenced Hessian after a few refining steps):
    // optimal on this working set. Release the bound with the most negative multiplier.
    if (size <= 1e-12 * scale || refinements >= 4) {
      refinements = 0;
      size_t release = k;
      double least = 0;
      for (size_t i = 0; i < k; ++i) {
        if (!held[i]) continue;
        const double multiplier = g[i] + mu;
        const double tolerance = 1e-10 * std::max(1.0, std::abs(g[i]) + std::abs(mu));
        if (multiplier < -tolerance && multiplier < least) {
          least = multiplier;
          release = i;
        }
      }
      if (release == k) {
        coef = w;
        return true;
      }
      held[release] = false;
      continue;
    }
    // As far along p as the bounds allow.
    double alpha = 1;
    size_t blocking = k;
    if (problem.nonNegative)
      for (size_t i = 0; i < k; ++i)
        if (!held[i] && p[i] < 0 && -w[i] / p[i] < alpha) {
          alpha = -w[i] / p[i];
          blocking = i;
        }
    for (size_t i = 0; i < k; ++i) w[i] += alpha * p[i];
    if (blocking < k) {
      w[blocking] = 0;
      held[blocking] = true;
      refinements = 0;
    } else {
      ++refinements;
    }
  }
  return false;
}

}  // namespace combine
