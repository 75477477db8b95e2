// The multivariate normal term of `vxsorbet`: sequential conditioning over the Cholesky factor,
// the limited components sampled from their truncated conditional distributions on shifted
// Halton or pseudo-random points, and finite differences on common random numbers.
#include "host/vxsorbet_mvn.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"

namespace host {
namespace {

// Computes the negative logarithm of a normal density or probability, with optional derivatives,
// for components that are either fixed at a value or confined by limits. Both entry points go
// through term, which takes leading fixed values in closed form and averages conditionalProduct
// over a set of points for the rest. The points live in the scratch and are reused while
// pointDimension matches, so both entry points set it to -1 before and after their work. Status 0
// means success, 1 a result that is not finite, and 2 unusable input or a failed draw.
constexpr double kLogRootTwoPi = 0.9189385332046728;
constexpr double kCorrelationStep = 1e-5;
constexpr int32_t kMaxHaltonDimension = 100;

// Gives the prime with index k, for k from 0 to 99: primeAt(0) is 2 and primeAt(2) is 5. The table
// is built by trial division on the first call, and only once even with several threads, because
// it initialises a function-local static.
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

// Index of row r, column c in a lower triangle stored by rows, valid for c <= r: (2, 1) gives 2 *
// 3 / 2 + 1 = 4.
size_t packed(int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(r + 1) / 2 + static_cast<size_t>(c);
}

bool limited(int32_t kind) {
  return kind == kVxsorbetAbove || kind == kVxsorbetBelow || kind == kVxsorbetBetween;
}

// The product of the conditional factors for one point of uniforms, from component `first` on.
// Leaves the conditional standardised values in `work`.
double conditionalProduct(const VxsorbetProblem& problem, const double* cholesky,
                          const double* limits, int32_t first, const double* u, double* work) {
  const int32_t n = problem.componentCount;
  double product = 1;
  int32_t next = 0;
  for (int32_t j = first; j < n; ++j) {
    double m = 0;
    // Mean of component j given the standardised values before it, so work must already hold
    // entries 0 to j - 1; term fills those below first.
    for (int32_t k = 0; k < j; ++k) m += cholesky[packed(j, k)] * work[k];
    const double diagonal = cholesky[packed(j, j)];
    const int32_t kind = problem.kinds[j];
    const double a = (limits[2 * j] - m) / diagonal;
    if (kind == kVxsorbetValue) {
      work[j] = a;
      product *= std::exp(-0.5 * a * a - kLogRootTwoPi) / diagonal;
      continue;
    }
    // No later component depends on the last one, so it is not sampled and takes no uniform, which
    // matches the count made in term.
    const bool last = j == n - 1;
    double p = 0;
    if (kind == kVxsorbetAbove) {
      // Upper tail through the reflected argument, which keeps its precision.
      p = ivlNormalCdf(-a);
      if (!last) work[j] = -esmNormalQuantile(std::max(p * (1 - u[next++]), 0.0));
    } else if (kind == kVxsorbetBelow) {
      p = ivlNormalCdf(a);
      if (!last) work[j] = esmNormalQuantile(std::min(p * u[next++], 1.0));
    } else {
      const double b = (limits[2 * j + 1] - m) / diagonal;
      const double below = ivlNormalCdf(a);
      p = std::max(ivlNormalCdf(b) - below, 0.0);
      // Maps the uniform into the probability interval between the two limits: with below 0.2, p
      // 0.5 and a uniform of 0.4, the quantile is taken at 0.2 + 0.5 * 0.4 = 0.4.
      if (!last) work[j] = esmNormalQuantile(std::min(below + p * u[next++], 1.0));
    }
    product *= p;
    if (!(product > 0)) return 0;
  }
  return product;
}

// Lower Cholesky factor of a packed correlation matrix; false when it is not positive definite.
bool factor(int32_t n, const double* matrix, double* out) {
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c <= r; ++c) {
      double s = matrix[packed(r, c)];
      for (int32_t k = 0; k < c; ++k) s -= out[packed(r, k)] * out[packed(c, k)];
      if (r == c) {
        // The negated test rejects NaN as well as a pivot that is too small. On false, out is only
        // partly filled and must not be used.
        if (!(s > 1e-12)) return false;
        out[packed(r, r)] = std::sqrt(s);
      } else {
        out[packed(r, c)] = s / out[packed(c, c)];
      }
    }
  return true;
}

// Restarts the draws from the problem's seed and fills `points` x `dimension` uniforms: Halton
// points shifted modulo 1 by one draw (a Cranley-Patterson rotation, which makes the estimate
// unbiased and keeps the points' low discrepancy), or pseudo-random points.
int32_t drawPoints(const VxsorbetProblem& problem, int32_t dimension, int32_t points,
                   VxsorbetScratch& scratch) {
  const VxsorbetIntegration& settings = problem.integration;
  const bool halton = settings.pointSet == kVxsorbetHalton;
  if (settings.draw == nullptr || (halton && dimension > kMaxHaltonDimension)) return 2;
  // Where a seeding function is given, reseeding before the fill makes the points depend on the
  // seed and not on earlier draws.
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

// Writes the radical inverse of index + 1 in the first prime bases: index 5 in base 2 is 6 = 110,
// whose mirrored digits 0.011 are 0.375. Starting from 1 avoids the point at the origin. Entries
// of out past the first 100 are left untouched.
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

// The term on the points in `scratch` when they were drawn for this dimension, else on new ones.
int32_t term(const VxsorbetProblem& problem, const double* cholesky, const double guard[3],
             VxsorbetScratch& scratch, double* value) {
  const int32_t n = problem.componentCount;
  if (n < 1 || problem.kinds == nullptr || problem.limits == nullptr || cholesky == nullptr ||
      problem.work == nullptr)
    return 2;
  const double* limits = problem.limits;
  double* work = problem.work;
  // Leading values: their densities in log form, which cannot underflow.
  double total = 0;
  int32_t first = 0;
  // Fixed values that follow a limited component are not taken here; conditionalProduct multiplies
  // in their densities, since these depend on the sampled values.
  for (; first < n && problem.kinds[first] == kVxsorbetValue; ++first) {
    double m = 0;
    for (int32_t k = 0; k < first; ++k) m += cholesky[packed(first, k)] * work[k];
    const double diagonal = cholesky[packed(first, first)];
    const double h = (limits[2 * first] - m) / diagonal;
    work[first] = h;
    total += std::log(diagonal) + 0.5 * h * h + kLogRootTwoPi;
  }
  if (!std::isfinite(total)) return 1;
  if (first == n) {
    *value = total;
    return 0;
  }
  // Uniforms per point: one per limited component but the last component.
  int32_t dimension = 0;
  for (int32_t j = first; j < n; ++j) {
    if (!limited(problem.kinds[j]) && problem.kinds[j] != kVxsorbetValue) return 2;
    if (limited(problem.kinds[j]) && j < n - 1) ++dimension;
  }
  double p = 0;
  if (dimension == 0) {
    p = conditionalProduct(problem, cholesky, limits, first, nullptr, work);
  } else {
    const VxsorbetIntegration& settings = problem.integration;
    const int32_t points = std::max(settings.fixedEvaluations, 1);
    // Only the dimension is compared, so the number of points, the seed and the point set must not
    // change while the stored points are being reused.
    if (scratch.pointDimension != dimension) {
      if (const int32_t status = drawPoints(problem, dimension, points, scratch); status != 0)
        return status;
    }
    scratch.uniforms.resize(static_cast<size_t>(dimension));
    double* u = settings.buffer != nullptr ? settings.buffer : scratch.uniforms.data();
    double sum = 0;
    for (int32_t i = 0; i < points; ++i) {
      const double* point = scratch.points.data() + static_cast<size_t>(i) * dimension;
      // The antithetic pass overwrites u, so it works on a copy; the stored points are needed
      // again by the finite differences.
      std::copy_n(point, dimension, u);
      double f = conditionalProduct(problem, cholesky, limits, first, u, work);
      if (settings.antithetic != 0) {
        for (int32_t d = 0; d < dimension; ++d) u[d] = 1 - point[d];
        f = 0.5 * (f + conditionalProduct(problem, cholesky, limits, first, u, work));
      }
      sum += f;
    }
    p = sum / points;
  }
  // At or below guard[0] a straight line in p replaces the logarithm, so a p of 0 adds guard[2]
  // instead of infinity.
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

// Results reach the problem only after every step has succeeded. The limits are altered in place
// during the differences and then put back, so the array must be writable and not shared with
// another running evaluation.
int32_t vxsorbetEvaluate(VxsorbetProblem& problem, const double guard[3],
                         VxsorbetScratch& scratch) {
  // One set of points for the term and all its finite differences: common random numbers
  // without drawing them again.
  struct Forget {
    VxsorbetScratch& scratch;
    // Runs on each return path, so points drawn for this problem are not taken for the next one.
    ~Forget() { scratch.pointDimension = -1; }
  } forget{scratch};
  scratch.pointDimension = -1;
  double f = 0;
  if (const int32_t status = term(problem, problem.cholesky, guard, scratch, &f); status != 0)
    return status;
  if (problem.wantDerivatives == 0) {
    problem.value = f;
    return 0;
  }
  const int32_t n = problem.componentCount;
  if (problem.limitDerivatives == nullptr || (n > 1 && problem.correlationDerivatives == nullptr))
    return 2;
  // Limits: central differences on the same draws.
  const double h = problem.step > 0 ? problem.step : 1e-6;
  scratch.limits.assign(problem.limits, problem.limits + 2 * n);
  std::vector<double> limitDerivatives(static_cast<size_t>(2 * n), 0.0);
  for (int32_t i = 0; i < 2 * n; ++i) {
    // Odd entries are upper limits, which are read only for components limited on both sides;
    // elsewhere their derivative stays 0.
    if (i % 2 == 1 && problem.kinds[i / 2] != kVxsorbetBetween) continue;
    double up = 0, down = 0;
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)] + h;
    const int32_t s1 = term(problem, problem.cholesky, guard, scratch, &up);
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)] - h;
    const int32_t s2 = term(problem, problem.cholesky, guard, scratch, &down);
    // Restoring from the copy avoids the rounding of adding and subtracting h. It comes before the
    // status test so that an error return leaves the limits as they were.
    problem.limits[i] = scratch.limits[static_cast<size_t>(i)];
    if (s1 != 0 || s2 != 0) return s1 != 0 ? s1 : s2;
    limitDerivatives[static_cast<size_t>(i)] = (up - down) / (2 * h);
  }
  // Correlations: perturb R = L L' and factor again; one-sided where the perturbation leaves
  // the positive definite region.
  const size_t triangle = static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  scratch.correlation.assign(triangle, 0.0);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c <= r; ++c) {
      double s = 0;
      for (int32_t k = 0; k <= c; ++k)
        s += problem.cholesky[packed(r, k)] * problem.cholesky[packed(c, k)];
      scratch.correlation[packed(r, c)] = s;
    }
  scratch.factor.assign(triangle, 0.0);
  std::vector<double> correlationDerivatives(static_cast<size_t>(n) * (n - 1) / 2, 0.0);
  for (int32_t r = 1; r < n; ++r)
    for (int32_t c = 0; c < r; ++c) {
      double& rho = scratch.correlation[packed(r, c)];
      const double saved = rho;
      // A side that fails keeps the centre value f and offset 0. If only the lower step works, the
      // quotient is (f - values[1]) / 1e-5; with both it is a central difference over 2e-5, and
      // with neither the derivative is 0.
      double values[2] = {f, f};
      double offsets[2] = {0, 0};
      for (int32_t side = 0; side < 2; ++side) {
        rho = saved + (side == 0 ? kCorrelationStep : -kCorrelationStep);
        if (!factor(n, scratch.correlation.data(), scratch.factor.data())) continue;
        if (term(problem, scratch.factor.data(), guard, scratch, &values[side]) != 0) continue;
        offsets[side] = rho - saved;
      }
      rho = saved;
      const double width = offsets[0] - offsets[1];
      // Index in the strict lower triangle by rows, without the diagonal: (1, 0) is 0, (2, 0) is 1
      // and (2, 1) is 2.
      const size_t q = static_cast<size_t>(c) + static_cast<size_t>(r) * (r - 1) / 2;
      correlationDerivatives[q] = width != 0 ? (values[0] - values[1]) / width : 0.0;
    }
  problem.value = f;
  std::copy(limitDerivatives.begin(), limitDerivatives.end(), problem.limitDerivatives);
  std::copy(correlationDerivatives.begin(), correlationDerivatives.end(),
            problem.correlationDerivatives);
  return 0;
}

}  // namespace host
