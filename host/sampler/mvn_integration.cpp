// The multivariate normal term of `vxsorbet`: sequential conditioning over the Cholesky factor
// (interval/multivariate_normal.h) on shifted Halton or pseudo-random points, and finite
// differences on common random numbers.
#include "host/sampler/mvn_integration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interval/multivariate_normal.h"
#include "interval/probability.h"
#include "statespace/dense_algebra.h"

namespace host {
namespace {

constexpr double kCorrelationStep = 1e-5;
constexpr int32_t kMaxHaltonDimension = 100;

int32_t primeAt(int32_t k) {
  static const int32_t* primes = [] {
    static int32_t table[kMaxHaltonDimension];
    int32_t found = 0;
    for (int32_t c = 2; found < kMaxHaltonDimension; ++c) {
      bool prime = true;
      for (int32_t d = 2; d * d <= c; ++d)
        if (c % d == 0) {
          prime = false;
          break;
        }
      if (prime) table[found++] = c;
    }
    return table;
  }();
  return primes[k];
}

size_t packed(int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(r + 1) / 2 + static_cast<size_t>(c);
}

bool limited(int32_t kind) {
  return kind == kVxsorbetAbove || kind == kVxsorbetBelow || kind == kVxsorbetBetween;
}

// The interface's kinds are the shared conditioning's.
constexpr int32_t code(int32_t kind) { return kind; }
static_assert(code(kVxsorbetValue) == code(kIvlMvnValue) &&
              code(kVxsorbetAbove) == code(kIvlMvnAbove) &&
              code(kVxsorbetBelow) == code(kIvlMvnBelow) &&
              code(kVxsorbetBetween) == code(kIvlMvnBetween));

// The product of the conditional factors for one point of uniforms, from `start` on (the
// conditional values of the earlier components already in `work`); see
// ivlMvnConditionalProduct.
double conditionalProduct(const VxsorbetProblem& problem, const double* cholesky,
                          const double* limits, IvlMvnStart start, const double* u, double* work,
                          double* productAfter) {
  const IvlMvnTerm term{problem.componentCount, problem.kinds, limits, cholesky, work};
  return ivlMvnConditionalProduct(term, start, u, productAfter);
}

// Lower Cholesky factor of a packed correlation matrix; false when it is not positive definite.
bool factor(int32_t n, const double* matrix, double* out) {
  SsnCholeskyOptions options;
  options.absoluteTolerance = 1e-12;
  return ssnCholesky(matrix, out, n, options) == 0;
}

// Restarts the draws from the problem's seed and fills `points` x `dimension` uniforms: Halton
// points shifted modulo 1 by one draw (a Cranley-Patterson rotation, which makes the estimate
// unbiased and keeps the points' low discrepancy), or pseudo-random points.
int32_t drawPoints(const VxsorbetProblem& problem, int32_t dimension, int32_t points,
                   VxsorbetScratch& scratch) {
  const VxsorbetIntegration& settings = problem.integration;
  const bool halton = settings.pointSet == kVxsorbetHalton;
  if (settings.draw == nullptr || (halton && dimension > kMaxHaltonDimension)) return 2;
  if (settings.seedDraws != nullptr && settings.seedDraws(settings.drawContext, problem.seed) != 0)
    return 2;
  scratch.points.resize(static_cast<size_t>(points) * static_cast<size_t>(dimension));
  if (halton) {
    scratch.shift.resize(static_cast<size_t>(dimension));
    if (settings.draw(settings.drawContext, dimension, scratch.shift.data()) != 0) return 2;
  }
  for (int32_t i = 0; i < points; ++i) {
    double* point = scratch.points.data() + static_cast<size_t>(i) * dimension;
    if (halton) {
      vxsorbetHaltonPoint(i, dimension, point);
      for (int32_t d = 0; d < dimension; ++d) {
        const double s = point[d] + scratch.shift[static_cast<size_t>(d)];
        point[d] = s >= 1 ? s - 1 : s;
      }
    } else if (settings.draw(settings.drawContext, dimension, point) != 0) {
      return 2;
    }
  }
  scratch.pointDimension = dimension;
  return 0;
}

}  // namespace

void vxsorbetHaltonPoint(int64_t index, int32_t dimension, double* out) {
  for (int32_t d = 0; d < std::min(dimension, kMaxHaltonDimension); ++d) {
    const int32_t base = primeAt(d);
    double value = 0, fraction = 1.0 / base;
    for (int64_t i = index + 1; i > 0; i /= base) {
      value += static_cast<double>(i % base) * fraction;
      fraction /= base;
    }
    out[d] = value;
  }
}

namespace {

// A pass of the term: from scratch, or resumed after component `from` - 1 of the pass that left
// `resume` (same limits and the same factor rows up to from - 1); recording its own trail into
// `record` when given.
struct TermPass {
  const VxsorbetTrail* resume = nullptr;
  int32_t from = 0;
  VxsorbetTrail* record = nullptr;
};

// The term on the points in `scratch` when they were drawn for this dimension, else on new ones.
int32_t term(const VxsorbetProblem& problem, const double* cholesky, const double guard[3],
             VxsorbetScratch& scratch, double* value, const TermPass& pass = {}) {
  const int32_t n = problem.componentCount;
  if (n < 1 || problem.kinds == nullptr || problem.limits == nullptr || cholesky == nullptr ||
      problem.work == nullptr)
    return 2;
  const double* limits = problem.limits;
  double* work = problem.work;
  if (pass.record != nullptr) pass.record->valid = false;
  const VxsorbetTrail* resume = pass.resume;
  if (resume != nullptr && !(resume->valid && pass.from > resume->first && pass.from < n))
    resume = nullptr;
  // Leading values: their densities in log form, which cannot underflow.
  double total = 0;
  int32_t first = 0;
  if (resume != nullptr) {
    total = resume->total;
    first = resume->first;
  } else {
    for (; first < n && problem.kinds[first] == kVxsorbetValue; ++first) {
      double m = 0;
      for (int32_t k = 0; k < first; ++k) m += cholesky[packed(first, k)] * work[k];
      const double diagonal = cholesky[packed(first, first)];
      const double h = (limits[2 * first] - m) / diagonal;
      work[first] = h;
      total += std::log(diagonal) + 0.5 * h * h + kIvlLogSqrtTwoPi;
    }
  }
  if (!std::isfinite(total)) return 1;
  if (first == n) {
    *value = total;
    return 0;
  }
  // Uniforms per point: one per limited component but the last component.
  int32_t dimension = 0, usedBefore = 0;
  for (int32_t j = first; j < n; ++j) {
    if (!limited(problem.kinds[j]) && problem.kinds[j] != kVxsorbetValue) return 2;
    if (limited(problem.kinds[j]) && j < n - 1) {
      ++dimension;
      if (resume != nullptr && j < pass.from) ++usedBefore;
    }
  }
  double p = 0;
  if (dimension == 0) {
    // One exact product: nothing worth resuming.
    if (resume != nullptr) return term(problem, cholesky, guard, scratch, value);
    p = conditionalProduct(problem, cholesky, limits, IvlMvnStart{first, 0, 1.0}, nullptr, work,
                           nullptr);
  } else {
    const VxsorbetIntegration& settings = problem.integration;
    const int32_t points = std::max(settings.fixedEvaluations, 1);
    if (scratch.pointDimension != dimension) {
      if (const int32_t status = drawPoints(problem, dimension, points, scratch); status != 0)
        return status;
    }
    scratch.uniforms.resize(static_cast<size_t>(dimension));
    double* u = settings.buffer != nullptr ? settings.buffer : scratch.uniforms.data();
    const auto slots = static_cast<size_t>(points) * 2 * static_cast<size_t>(n);
    VxsorbetTrail* record = pass.record;
    if (record != nullptr) {
      record->work.resize(slots);
      record->product.resize(slots);
    }
    const int32_t sides = settings.antithetic != 0 ? 2 : 1;
    // One side of one point: resumed from the trail or from the first limited component.
    auto side = [&](int32_t i, int32_t s) {
      const size_t at = (static_cast<size_t>(i) * 2 + static_cast<size_t>(s)) * n;
      IvlMvnStart start{first, 0, 1.0};
      if (resume != nullptr) {
        start = IvlMvnStart{pass.from, usedBefore, resume->product[at + pass.from - 1]};
        if (!(start.product > 0)) return 0.0;
        std::copy_n(resume->work.data() + at, pass.from, work);
      }
      double* productAfter = record != nullptr ? record->product.data() + at : nullptr;
      const double f = conditionalProduct(problem, cholesky, limits, start, u, work, productAfter);
      if (record != nullptr) std::copy_n(work, n, record->work.data() + at);
      return f;
    };
    double sum = 0;
    for (int32_t i = 0; i < points; ++i) {
      const double* point = scratch.points.data() + static_cast<size_t>(i) * dimension;
      std::copy_n(point, dimension, u);
      double f = side(i, 0);
      if (sides == 2) {
        for (int32_t d = 0; d < dimension; ++d) u[d] = 1 - point[d];
        f = 0.5 * (f + side(i, 1));
      }
      sum += f;
    }
    p = sum / points;
    if (record != nullptr) {
      record->total = total;
      record->first = first;
      record->valid = true;
    }
  }
  total += p > guard[0] ? -std::log(p) : guard[1] * p + guard[2];
  if (!std::isfinite(total)) return 1;
  *value = total;
  return 0;
}

}  // namespace

int32_t vxsorbetNegLogTerm(const VxsorbetProblem& problem, const double* cholesky,
                           const double guard[3], VxsorbetScratch& scratch, double* value) {
  scratch.pointDimension = -1;
  const int32_t status = term(problem, cholesky, guard, scratch, value);
  scratch.pointDimension = -1;
  return status;
}

namespace {

// Bit for bit, so that a reused factor is the very one a fresh computation would make.
bool sameBits(const double* a, const double* b, size_t count) {
  return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// Fills `perturbed` for the factor L of n components unless it already holds L's.
void preparePerturbedFactors(int32_t n, const double* cholesky,
                             VxsorbetPerturbedFactors& perturbed) {
  const size_t triangle = static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  if (perturbed.size == n && sameBits(cholesky, perturbed.forCholesky.data(), triangle)) return;
  perturbed.size = n;
  perturbed.forCholesky.assign(cholesky, cholesky + triangle);
  perturbed.correlation.assign(triangle, 0.0);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c <= r; ++c) {
      double s = 0;
      for (int32_t k = 0; k <= c; ++k) s += cholesky[packed(r, k)] * cholesky[packed(c, k)];
      perturbed.correlation[packed(r, c)] = s;
    }
  perturbed.refactored.assign(triangle, 0.0);
  perturbed.refactoredExists =
      factor(n, perturbed.correlation.data(), perturbed.refactored.data());
  const size_t pairs = static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2;
  perturbed.factors.assign(pairs * 2 * triangle, 0.0);
  perturbed.exists.assign(pairs * 2, 0);
  size_t q = 0;
  for (int32_t r = 1; r < n; ++r)
    for (int32_t c = 0; c < r; ++c, ++q) {
      double& rho = perturbed.correlation[packed(r, c)];
      const double saved = rho;
      for (size_t side = 0; side < 2; ++side) {
        rho = saved + (side == 0 ? kCorrelationStep : -kCorrelationStep);
        perturbed.exists[2 * q + side] =
            factor(n, perturbed.correlation.data(),
                   perturbed.factors.data() + (2 * q + side) * triangle)
                ? 1
                : 0;
      }
      rho = saved;
    }
}

}  // namespace

int32_t vxsorbetEvaluate(VxsorbetProblem& problem, const double guard[3],
                         VxsorbetScratch& scratch) {
  // One set of points for the term and all its finite differences: common random numbers
  // without drawing them again.
  struct Forget {
    VxsorbetScratch& scratch;
    ~Forget() { scratch.pointDimension = -1; }
  } forget{scratch};
  scratch.pointDimension = -1;
  const bool derivatives = problem.wantDerivatives != 0;
  double f = 0;
  if (const int32_t status = term(problem, problem.cholesky, guard, scratch, &f,
                                  TermPass{nullptr, 0, derivatives ? &scratch.base : nullptr});
      status != 0)
    return status;
  if (!derivatives) {
    problem.value = f;
    return 0;
  }
  const int32_t n = problem.componentCount;
  if (problem.limitDerivatives == nullptr || (n > 1 && problem.correlationDerivatives == nullptr))
    return 2;
  // Limits: central differences on the same draws. Moving a limit of component j leaves the
  // components before it as they were: each pass resumes the base pass after j - 1.
  const double h = problem.step > 0 ? problem.step : 1e-6;
  scratch.limits.assign(problem.limits, problem.limits + 2 * n);
  scratch.limitDerivatives.assign(static_cast<size_t>(2 * n), 0.0);
  for (int32_t i = 0; i < 2 * n; ++i) {
    if (i % 2 == 1 && problem.kinds[i / 2] != kVxsorbetBetween) continue;
    const TermPass after{&scratch.base, i / 2, nullptr};
    double up = 0, down = 0;
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)] + h;
    const int32_t s1 = term(problem, problem.cholesky, guard, scratch, &up, after);
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)] - h;
    const int32_t s2 = term(problem, problem.cholesky, guard, scratch, &down, after);
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)];
    if (s1 != 0 || s2 != 0) return s1 != 0 ? s1 : s2;
    scratch.limitDerivatives[static_cast<size_t>(i)] = (up - down) / (2 * h);
  }
  // Correlations: perturb R = L L' and factor again; one-sided where the perturbation leaves
  // the positive definite region. The perturbed factors depend on L alone (made once for
  // consecutive observations with the same L); moving the correlation of row r leaves the rows
  // above it as those of R factored again, so each pass resumes a pass on that factor after
  // component r - 1 (the base pass when the factor came out as L).
  VxsorbetPerturbedFactors& perturbed = scratch.perturbed;
  preparePerturbedFactors(n, problem.cholesky, perturbed);
  const size_t triangle = static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  const VxsorbetTrail* above = nullptr;
  if (perturbed.refactoredExists && n > 1) {
    if (sameBits(perturbed.refactored.data(), problem.cholesky, triangle)) {
      above = &scratch.base;
    } else {
      double unused = 0;
      if (term(problem, perturbed.refactored.data(), guard, scratch, &unused,
               TermPass{nullptr, 0, &scratch.refactored}) == 0)
        above = &scratch.refactored;
    }
  }
  scratch.correlationDerivatives.assign(static_cast<size_t>(n) * (n - 1) / 2, 0.0);
  size_t q = 0;
  for (int32_t r = 1; r < n; ++r)
    for (int32_t c = 0; c < r; ++c, ++q) {
      const double saved = perturbed.correlation[packed(r, c)];
      double values[2] = {f, f};
      double offsets[2] = {0, 0};
      for (size_t side = 0; side < 2; ++side) {
        if (perturbed.exists[2 * q + side] == 0) continue;
        const double* factored = perturbed.factors.data() + (2 * q + side) * triangle;
        if (term(problem, factored, guard, scratch, &values[side], TermPass{above, r, nullptr}) !=
            0)
          continue;
        // The offset as the perturbed matrix held it.
        offsets[side] = (saved + (side == 0 ? kCorrelationStep : -kCorrelationStep)) - saved;
      }
      const double width = offsets[0] - offsets[1];
      scratch.correlationDerivatives[q] = width != 0 ? (values[0] - values[1]) / width : 0.0;
    }
  problem.value = f;
  std::copy(scratch.limitDerivatives.begin(), scratch.limitDerivatives.end(),
            problem.limitDerivatives);
  std::copy(scratch.correlationDerivatives.begin(), scratch.correlationDerivatives.end(),
            problem.correlationDerivatives);
  return 0;
}

}  // namespace host
