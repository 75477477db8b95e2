// The orders in which the sequential sampler conditions the limited components of a
// multivariate normal term, with the weights by which their estimates are blended, and the
// Cholesky factor of the correlations in a given order.
//
// The sampler draws each component from its truncated conditional distribution given the draws
// before it and multiplies the conditional probabilities. When a component that its limits
// hardly restrict comes before a strongly correlated one that they restrict to a narrow band,
// almost every draw of the first puts the second's conditional mean far from its band: the
// estimate is a mean of products that are nearly all close to 0, far below the probability in
// all but rare samples. Conditioning on the most restrictive component first keeps the draws
// inside the region (the variable prioritisation of Genz and Bretz: at each stage the component
// of smallest conditional probability given the truncated means of those before it).
//
// Choosing one order outright would make the simulated probability jump where two components
// change places, and the optimizer needs a smooth function of the parameters. So every order is
// weighted, stage by stage, by p_i^-kappa over the candidates' sum, which is smooth in the
// parameters: each order's estimate is unbiased, so is the blend, and the blend's weight lies
// almost entirely on the prioritised order except where candidates are about equally restrictive
// (and then either order samples well). Orders whose weight falls below kSmallestWeight are not
// evaluated.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "interval/probability.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/multivariate_normal_terms.h"
#include "statespace/dense_algebra.h"

namespace limdep {
namespace {
constexpr double kSmallestPivotSquare = 1e-16;
constexpr double kSmallestProbability = 1e-300;
constexpr double kSharpness = 4;  // kappa: a candidate 10 times as probable weighs 1e-4
constexpr double kSmallestWeight = 1e-10;
// Beyond this many limited components the orders are too many to blend: the prioritised order
// alone is used.
constexpr int32_t kMostBlendedComponents = 4;
constexpr int32_t kFewestOrderedComponents = 3;

size_t packed(int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(r + 1) / 2 + static_cast<size_t>(c);
}

// The probability of a component's standardised limits and the mean of the standard normal
// truncated to them (a limit stands for the mean when the probability vanishes).
std::pair<double, double> truncatedMoments(int32_t kind, double a, double b) {
  double p = 0, mean = 0;
  switch (kind) {
    case kMvnAbove:
      p = ivlNormalCdf(-a);
      mean = p > kSmallestProbability ? ivlNormalDensity(a) / p : a;
      break;
    case kMvnBelow:
      p = ivlNormalCdf(a);
      mean = p > kSmallestProbability ? -ivlNormalDensity(a) / p : a;
      break;
    default:
      // Both limits in the upper tail: the difference of the reflected tails keeps its digits.
      p = a > 0 ? ivlNormalCdf(-a) - ivlNormalCdf(-b) : ivlNormalCdf(b) - ivlNormalCdf(a);
      mean =
          p > kSmallestProbability ? (ivlNormalDensity(a) - ivlNormalDensity(b)) / p : (a + b) / 2;
      mean = std::fmin(std::fmax(mean, a), b);
      break;
  }
  return {p, mean};
}

// The correlations R = L L' of the record's components, packed.
std::vector<double> correlations(const MvnProblem& problem) {
  const int32_t n = problem.componentCount;
  const double* L = problem.cholesky;
  std::vector<double> R(packed(n, 0));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0;
      for (int32_t k = 0; k <= j; ++k) s += L[packed(i, k)] * L[packed(j, k)];
      R[packed(i, j)] = s;
    }
  return R;
}

// A partial order: the components at positions below `stage` are placed, with their values or
// truncated means y. `factor` is the correlations in the order, packed and factored in place up
// to the stage: the columns before it hold the factor F (rows by position), the others still
// the correlations.
struct Branch {
  std::vector<int32_t> order;
  std::vector<double> factor, means;
  int32_t stage = 0;
  double weight = 1;
};

// The mean of the component at position `at` given the first `placed` ones: F's row times y.
double conditionalMean(const Branch& b, int32_t at, int32_t placed) {
  double m = 0;
  for (int32_t k = 0; k < placed; ++k)
    m += b.factor[packed(at, k)] * b.means[static_cast<size_t>(k)];
  return m;
}

class OrderSearch {
 public:
  OrderSearch(const MvnProblem& problem, std::vector<MvnOrdering>& out)
      : problem_(problem), out_(out), R_(correlations(problem)) {}

  double r(int32_t i, int32_t j) const { return i >= j ? R_[packed(i, j)] : R_[packed(j, i)]; }

  // The conditional variance and mean of the component at position `at` given the placed ones.
  double conditional(const Branch& b, int32_t at, double* mean) const {
    *mean = conditionalMean(b, at, b.stage);
    return ssnCholeskyPivot(b.factor.data(), at, b.stage);
  }

  // Places the component at position `at` next; false when its pivot vanishes.
  bool place(Branch& b, int32_t at) const {
    const int32_t j = b.stage;
    std::swap(b.order[static_cast<size_t>(j)], b.order[static_cast<size_t>(at)]);
    const double variance = ssnCholeskyPivotedStep(b.factor.data(), problem_.componentCount, j,
                                                   at, kSmallestPivotSquare);
    if (!(variance > kSmallestPivotSquare)) return false;
    const double m = conditionalMean(b, j, j);
    const double s = b.factor[packed(j, j)];
    const int32_t c = b.order[static_cast<size_t>(j)];
    const double a = (problem_.limits[2 * c] - m) / s;
    b.means[static_cast<size_t>(j)] =
        problem_.kinds[c] == kMvnValue
            ? a
            : truncatedMoments(problem_.kinds[c], a, (problem_.limits[2 * c + 1] - m) / s).second;
    ++b.stage;
    return true;
  }

  void expand(const Branch& b, bool blend) {
    const int32_t n = problem_.componentCount;
    if (b.stage >= n - 1) {
      out_.push_back({b.order, b.weight});
      return;
    }
    // Candidates by the log of their conditional probability.
    std::vector<double> logP(static_cast<size_t>(n), -INFINITY);
    double best = INFINITY;
    for (int32_t i = b.stage; i < n; ++i) {
      double m = 0;
      const double variance = conditional(b, i, &m);
      if (!(variance > kSmallestPivotSquare)) continue;
      const int32_t c = b.order[static_cast<size_t>(i)];
      const double s = std::sqrt(variance);
      const double p = truncatedMoments(problem_.kinds[c], (problem_.limits[2 * c] - m) / s,
                                        (problem_.limits[2 * c + 1] - m) / s)
                           .first;
      logP[static_cast<size_t>(i)] = std::log(std::max(p, kSmallestProbability));
      best = std::min(best, logP[static_cast<size_t>(i)]);
    }
    if (!std::isfinite(best)) return;
    std::vector<double> w(static_cast<size_t>(n), 0.0);
    double sum = 0;
    for (int32_t i = b.stage; i < n; ++i) {
      const double l = logP[static_cast<size_t>(i)];
      if (!std::isfinite(l)) continue;
      w[static_cast<size_t>(i)] = blend ? std::exp(-kSharpness * (l - best)) : (l == best ? 1 : 0);
      sum += w[static_cast<size_t>(i)];
    }
    bool chosen = false;  // without blending, the first of equal candidates only
    for (int32_t i = b.stage; i < n; ++i) {
      const double weight = b.weight * w[static_cast<size_t>(i)] / sum;
      if (!(weight >= kSmallestWeight) || (!blend && chosen)) continue;
      Branch child = b;
      child.weight = weight;
      if (!place(child, i)) continue;
      chosen = true;
      expand(child, blend);
    }
  }

 private:
  const MvnProblem& problem_;
  std::vector<MvnOrdering>& out_;
  std::vector<double> R_;
};

}  // namespace

void ldvMvnOrderings(const MvnProblem& problem, std::vector<MvnOrdering>& out) {
  out.clear();
  const int32_t n = problem.componentCount;
  std::vector<int32_t> own(static_cast<size_t>(n));
  std::iota(own.begin(), own.end(), 0);
  int32_t lead = 0;
  while (lead < n && problem.kinds[lead] == kMvnValue) ++lead;
  // With two limited components one uniform per draw serves both, and the family computes a
  // pair's probability exactly; they keep their own order.
  if (n - lead >= kFewestOrderedComponents) {
    OrderSearch search(problem, out);
    // The leading values keep their places: their columns are the record's own and their
    // means the standardised values; beyond them the correlations wait to be factored.
    Branch root;
    root.order = own;
    root.factor.assign(problem.cholesky, problem.cholesky + packed(n, 0));
    for (int32_t i = lead; i < n; ++i)
      for (int32_t j = lead; j <= i; ++j) root.factor[packed(i, j)] = search.r(i, j);
    root.means.assign(static_cast<size_t>(n), 0.0);
    for (int32_t j = 0; j < lead; ++j)
      root.means[static_cast<size_t>(j)] =
          (problem.limits[2 * j] - conditionalMean(root, j, j)) / root.factor[packed(j, j)];
    root.stage = lead;
    search.expand(root, n - lead <= kMostBlendedComponents);
  }
  double total = 0;
  for (const MvnOrdering& o : out) total += o.weight;
  if (out.empty() || !(total > 0)) {
    out.assign(1, MvnOrdering{own, 1.0});
    return;
  }
  for (MvnOrdering& o : out) o.weight /= total;
}

bool ldvMvnReorder(MvnProblem& problem, const std::vector<int32_t>& order) {
  const int32_t n = problem.componentCount;
  const auto size = static_cast<size_t>(n);
  if (order.size() != size) return false;
  const std::vector<double> R = correlations(problem);
  const auto r = [&R](int32_t i, int32_t j) { return i >= j ? R[packed(i, j)] : R[packed(j, i)]; };
  // The correlations in the new order, factored in place.
  std::vector<double>& F = problem.orderedCholesky;
  F.assign(packed(n, 0), 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j)
      F[packed(i, j)] = r(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
  if (ldvPackedCholesky(n, kSmallestPivotSquare, nullptr, F.data()) != 0) return false;
  problem.orderedKinds.resize(size);
  problem.orderedLimits.resize(2 * size);
  for (size_t j = 0; j < size; ++j) {
    const auto c = static_cast<size_t>(order[j]);
    problem.orderedKinds[j] = problem.kinds[c];
    problem.orderedLimits[2 * j] = problem.limits[2 * c];
    problem.orderedLimits[2 * j + 1] = problem.limits[2 * c + 1];
  }
  return true;
}

}  // namespace limdep
