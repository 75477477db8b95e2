// The multivariate normal terms of `vxsorbet` against scipy.stats.multivariate_normal (values
// from vxsorbet_mvn_reference.py beside this file): rectangle probabilities in 3 and 4
// dimensions on Halton and pseudo-random points, a value component, the derivatives by a limit
// and a correlation, and the extension reached through the host by its name; and rectangles in
// 3 to 6 dimensions against mvtnorm::pmvnorm (vxsorbet_pmvnorm_reference.R).
#include "host/sampler/mvn_integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/host_fixture.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxsorbet_abi.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kGuard[3] = {1e-10, -1e10, 24.025850929940457};

// Pseudo-random draws the way a caller supplies them: a generator restarted by every seed.
struct Draws {
  std::mt19937_64 engine;
  static int32_t draw(void* context, int32_t count, double* out) {
    auto& d = *static_cast<Draws*>(context);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t k = 0; k < count; ++k) out[k] = u(d.engine);
    return 0;
  }
  static int32_t seed(void* context, int32_t seed) {
    static_cast<Draws*>(context)->engine.seed(static_cast<uint64_t>(seed));
    return 0;
  }
};

struct Rectangle {
  std::vector<std::vector<double>> r;
  std::vector<double> lower, upper;
  double probability;  // scipy
};

const std::vector<Rectangle>& rectangles() {
  static const std::vector<Rectangle> table = {
      {{{1, .5, .3}, {.5, 1, .2}, {.3, .2, 1}},
       {-kInf, -kInf, -kInf},
       {0.3, -0.2, 1.1},
       0.3097205627},
      {{{1, -.4, .6}, {-.4, 1, -.3}, {.6, -.3, 1}},
       {-1.0, 0.2, -kInf},
       {0.8, kInf, 0.5},
       0.2108859354},
      {{{1, .9, .8}, {.9, 1, .85}, {.8, .85, 1}},
       {1.0, 0.5, -kInf},
       {kInf, kInf, 2.0},
       0.1288287098},
      {{{1, .3, .2, .1}, {.3, 1, .4, .25}, {.2, .4, 1, -.2}, {.1, .25, -.2, 1}},
       {-kInf, -0.5, -1.0, 0.0},
       {1.0, 1.5, kInf, 2.0},
       0.2191067477},
      {{{1, -.5, .3, .4}, {-.5, 1, -.2, -.1}, {.3, -.2, 1, .6}, {.4, -.1, .6, 1}},
       {0.5, -kInf, -2.0, -kInf},
       {kInf, 0.0, -0.5, 1.0},
       0.0373854281},
  };
  return table;
}

// A problem record over its own buffers.
struct Problem {
  std::vector<int32_t> kinds;
  std::vector<double> limits, work, cholesky, limitDerivatives, correlationDerivatives;
  Draws draws;
  VxsorbetProblem record{};

  Problem(const Rectangle& rect, uint8_t pointSet, int32_t points) {
    const auto n = static_cast<int32_t>(rect.lower.size());
    kinds.resize(n);
    limits.assign(2 * n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const bool low = std::isfinite(rect.lower[j]), high = std::isfinite(rect.upper[j]);
      kinds[j] = low && high ? kVxsorbetBetween : low ? kVxsorbetAbove : kVxsorbetBelow;
      limits[2 * j] = low ? rect.lower[j] : rect.upper[j];
      limits[2 * j + 1] = low && high ? rect.upper[j] : 0;
    }
    // Plain Cholesky factor, packed by rows.
    cholesky.assign(n * (n + 1) / 2, 0.0);
    auto at = [](int r, int c) { return r * (r + 1) / 2 + c; };
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) {
        double s = rect.r[r][c];
        for (int k = 0; k < c; ++k) s -= cholesky[at(r, k)] * cholesky[at(c, k)];
        cholesky[at(r, c)] = r == c ? std::sqrt(s) : s / cholesky[at(c, c)];
      }
    work.assign(n, 0.0);
    limitDerivatives.assign(2 * n, 0.0);
    correlationDerivatives.assign(n * (n - 1) / 2, 0.0);
    record.componentCount = n;
    record.kinds = kinds.data();
    record.limits = limits.data();
    record.work = work.data();
    record.cholesky = cholesky.data();
    record.limitDerivatives = limitDerivatives.data();
    record.correlationDerivatives = correlationDerivatives.data();
    record.seed = 12345;
    record.step = 1e-6;
    record.integration.fixedCount = 1;
    record.integration.pointSet = pointSet;
    record.integration.antithetic = 1;
    record.integration.fixedEvaluations = points;
    record.integration.drawContext = &draws;
    record.integration.draw = Draws::draw;
    record.integration.seedDraws = Draws::seed;
  }
};

TEST(VxsorbetMvnTest, RectangleProbabilitiesMatchScipy) {
  // Halton with 20000 antithetic points: the sampler's error on these rectangles is below 1e-5
  // (the two point sets and a second seed agree to that); 2e-4 relative leaves room for it.
  // Pseudo-random points with 50000 antithetic pairs: standard error about 5e-4 relative.
  for (const Rectangle& rect : rectangles()) {
    for (const auto& [set, points, tolerance] : {std::tuple{kVxsorbetHalton, 20000, 2e-4},
                                                 std::tuple{kVxsorbetPseudoRandom, 50000, 3e-3}}) {
      Problem problem(rect, set, points);
      host::VxsorbetScratch scratch;
      ASSERT_EQ(host::vxsorbetEvaluate(problem.record, kGuard, scratch), 0);
      EXPECT_NEAR(std::exp(-problem.record.value), rect.probability, tolerance * rect.probability)
          << "dimension " << rect.lower.size() << " point set " << int(set);
    }
  }
}

TEST(VxsorbetMvnTest, ValueComponentAndDerivativesMatchScipy) {
  host::VxsorbetScratch scratch;
  // x_1 = 0.3 observed, X_2 < -0.2, X_3 < 1.1: -log phi(0.3) - log P(X_2, X_3 | x_1).
  Problem value(rectangles()[0], kVxsorbetHalton, 5000);
  value.kinds[0] = kVxsorbetValue;
  value.limits[0] = 0.3;
  ASSERT_EQ(host::vxsorbetEvaluate(value.record, kGuard, scratch), 0);
  EXPECT_NEAR(value.record.value, 2.1733832062, 1e-6);  // one uniform per point: exact enough

  // dF/db_1 and dF/drho_21 by the closed forms in the reference script.
  Problem rect(rectangles()[0], kVxsorbetHalton, 20000);
  rect.record.wantDerivatives = 1;
  ASSERT_EQ(host::vxsorbetEvaluate(rect.record, kGuard, scratch), 0);
  EXPECT_NEAR(rect.limitDerivatives[0], -0.3674020971, 1e-3);
  EXPECT_NEAR(rect.correlationDerivatives[0], -0.4501486808, 1e-3);
  EXPECT_NEAR(std::exp(-rect.record.value), 0.3097205627, 1e-4);
  // The upper slot of a one-sided limit has no derivative.
  EXPECT_EQ(rect.limitDerivatives[1], 0.0);
}

// The derivatives' passes resume after the components they leave unchanged; they must give
// exactly the central differences of full passes (each term from scratch on the same seed),
// for limited components only and with a value component first or in the middle.
TEST(VxsorbetMvnTest, DerivativesEqualFullFiniteDifferencePasses) {
  auto at = [](int r, int c) { return static_cast<size_t>(r * (r + 1) / 2 + c); };
  // The factor of a packed matrix, in the order of the extension's own.
  auto factor = [&](int n, const std::vector<double>& m, std::vector<double>& out) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) {
        double s = m[at(r, c)];
        for (int k = 0; k < c; ++k) s -= out[at(r, k)] * out[at(c, k)];
        if (r == c) {
          if (!(s > 1e-12)) return false;
          out[at(r, r)] = std::sqrt(s);
        } else {
          out[at(r, c)] = s / out[at(c, c)];
        }
      }
    return true;
  };
  for (size_t which = 0; which < rectangles().size(); ++which)
    for (int valueAt : {-1, 0, 1}) {
      Problem problem(rectangles()[which], kVxsorbetPseudoRandom, 50);
      const int n = problem.record.componentCount;
      if (valueAt >= 0) {
        problem.kinds[valueAt] = kVxsorbetValue;
        problem.limits[2 * valueAt] = 0.4;
      }
      problem.record.wantDerivatives = 1;
      host::VxsorbetScratch scratch;
      ASSERT_EQ(host::vxsorbetEvaluate(problem.record, kGuard, scratch), 0);
      const std::string where = "rectangle " + std::to_string(which) + " value at " +
                                std::to_string(valueAt);
      auto full = [&](const double* cholesky) {
        host::VxsorbetScratch fresh;
        double value = 0;
        EXPECT_EQ(host::vxsorbetNegLogTerm(problem.record, cholesky, kGuard, fresh, &value), 0);
        return value;
      };
      for (int i = 0; i < 2 * n; ++i) {
        if (i % 2 == 1 && problem.kinds[i / 2] != kVxsorbetBetween) continue;
        const double saved = problem.limits[i];
        problem.limits[i] = saved + 1e-6;
        const double up = full(problem.cholesky.data());
        problem.limits[i] = saved - 1e-6;
        const double down = full(problem.cholesky.data());
        problem.limits[i] = saved;
        EXPECT_EQ(problem.limitDerivatives[i], (up - down) / 2e-6) << where << " limit " << i;
      }
      std::vector<double> r(at(n, 0)), perturbed(at(n, 0));
      for (int a = 0; a < n; ++a)
        for (int b = 0; b <= a; ++b) {
          double sum = 0;
          for (int k = 0; k <= b; ++k) sum += problem.cholesky[at(a, k)] * problem.cholesky[at(b, k)];
          r[at(a, b)] = sum;
        }
      for (int a = 1, q = 0; a < n; ++a)
        for (int b = 0; b < a; ++b, ++q) {
          const double saved = r[at(a, b)];
          r[at(a, b)] = saved + 1e-5;
          ASSERT_TRUE(factor(n, r, perturbed));
          const double up = full(perturbed.data());
          r[at(a, b)] = saved - 1e-5;
          ASSERT_TRUE(factor(n, r, perturbed));
          const double down = full(perturbed.data());
          r[at(a, b)] = saved;
          EXPECT_EQ(problem.correlationDerivatives[q],
                    (up - down) / ((saved + 1e-5 - saved) - (saved - 1e-5 - saved)))
              << where << " correlation " << q;
        }
    }
}

TEST(VxsorbetMvnTest, SameSeedSameValueAndBadProblemsRefused) {
  host::VxsorbetScratch scratch;
  Problem a(rectangles()[3], kVxsorbetPseudoRandom, 200);
  ASSERT_EQ(host::vxsorbetEvaluate(a.record, kGuard, scratch), 0);
  const double first = a.record.value;
  ASSERT_EQ(host::vxsorbetEvaluate(a.record, kGuard, scratch), 0);
  EXPECT_EQ(a.record.value, first);  // common random numbers
  a.record.seed = 999;
  ASSERT_EQ(host::vxsorbetEvaluate(a.record, kGuard, scratch), 0);
  EXPECT_NE(a.record.value, first);

  a.record.value = 7;
  a.kinds[1] = 5;  // not a kind
  EXPECT_EQ(host::vxsorbetEvaluate(a.record, kGuard, scratch), 2);
  EXPECT_EQ(a.record.value, 7);
  a.kinds[1] = kVxsorbetBelow;
  a.record.integration.draw = nullptr;  // nothing to draw with
  EXPECT_EQ(host::vxsorbetEvaluate(a.record, kGuard, scratch), 2);
  // An impossible rectangle: the guard's linear tail instead of log 0.
  Problem empty(rectangles()[0], kVxsorbetHalton, 100);
  empty.limits[0] = -40;
  ASSERT_EQ(host::vxsorbetEvaluate(empty.record, kGuard, scratch), 0);
  EXPECT_NEAR(empty.record.value, kGuard[2], 1e-6);
}

TEST(VxsorbetMvnTest, HaltonPointsAreRadicalInverses) {
  double p[3];
  host::vxsorbetHaltonPoint(0, 3, p);  // index 1
  EXPECT_DOUBLE_EQ(p[0], 0.5);
  EXPECT_DOUBLE_EQ(p[1], 1.0 / 3);
  EXPECT_DOUBLE_EQ(p[2], 0.2);
  host::vxsorbetHaltonPoint(4, 3, p);  // index 5 = 101b, 12 in base 3, 10 in base 5
  EXPECT_DOUBLE_EQ(p[0], 0.625);
  EXPECT_DOUBLE_EQ(p[1], 2.0 / 3 + 1.0 / 9);
  EXPECT_DOUBLE_EQ(p[2], 0.04);
}

class VxsorbetServiceTest : public HostTest {};

TEST_F(VxsorbetServiceTest, InstanceFromTheHostEvaluatesWithItsGuard) {
  auto* extension = hostLoadService<VxsorbetExtension>(services_, u"vxsorbet", nullptr);
  ASSERT_NE(extension, nullptr);
  VxsorbetInstance* instance = extension->createInstance(extension);
  ASSERT_NE(instance, nullptr);
  Problem problem(rectangles()[1], kVxsorbetHalton, 20000);
  EXPECT_EQ(instance->ops->prepareDerivatives(instance, problem.cholesky.data()), 0);
  ASSERT_EQ(instance->ops->evaluate(instance, &problem.record), 0);
  EXPECT_NEAR(std::exp(-problem.record.value), 0.2108859354, 2e-4 * 0.2108859354);
  // A guard whose threshold lies above the probability gives its linear term.
  const double guard[3] = {0.5, -2, 3};
  instance->ops->setTailGuard(instance, guard);
  ASSERT_EQ(instance->ops->evaluate(instance, &problem.record), 0);
  EXPECT_NEAR(problem.record.value, -2 * 0.2108859354 + 3, 1e-4);
  instance->ops->destroy(instance);
  extension->release(extension);
}

// Rectangle probabilities in 3 to 6 dimensions against mvtnorm::pmvnorm (values and the script in
// vxsorbet_pmvnorm_reference.R beside this file; its own error is below 2e-7). Each point set is
// run under 12 seeds (new shifts of the Halton points, new pseudo-random points); the mean must
// lie within four standard errors of that spread of the reference, and the spread must be small
// enough for the comparison to mean something.
TEST(VxsorbetMvnTest, RectangleProbabilitiesInThreeToSixDimensionsMatchPmvnorm) {
  auto equicorrelated = [](int n, double r) {
    std::vector<std::vector<double>> m(n, std::vector<double>(n, r));
    for (int i = 0; i < n; ++i) m[i][i] = 1;
    return m;
  };
  auto autoregressive = [](int n, double r) {
    std::vector<std::vector<double>> m(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) m[i][j] = std::pow(r, std::abs(i - j));
    return m;
  };
  const std::vector<Rectangle> cases = {
      {autoregressive(3, 0.6), {-1, -kInf, 0}, {1.5, 0.5, kInf}, 0.2105621093},
      {equicorrelated(4, -0.2), {-kInf, -1, -0.5, -kInf}, {0.5, 1, kInf, 1.2}, 0.3127518455},
      {autoregressive(5, -0.5), {-1, -1, -1, -1, -1}, {1, 1, 1, 1, 1}, 0.1937695925},
      {equicorrelated(5, 0.5),
       {-kInf, -kInf, -kInf, -kInf, -kInf},
       {0, 0.5, -0.3, 1, 0.2},
       0.2071801300},
      {autoregressive(6, 0.7),
       {-kInf, -0.5, -kInf, 0, -1, -kInf},
       {1, kInf, 0.8, 2, 1, 0.3},
       0.0814780975},
      {equicorrelated(6, 0.3),
       {0, 0, 0, 0, 0, 0},
       {kInf, kInf, kInf, kInf, kInf, kInf},
       0.0807717447},
  };
  constexpr int kSeeds = 12;
  for (const Rectangle& rect : cases) {
    for (const auto& [set, points, spreadLimit] :
         {std::tuple{kVxsorbetHalton, 4000, 5e-4}, std::tuple{kVxsorbetPseudoRandom, 4000, 3e-3}}) {
      double sum = 0, squares = 0;
      for (int seed = 1; seed <= kSeeds; ++seed) {
        Problem problem(rect, set, points);
        problem.record.seed = 1000 + seed;
        host::VxsorbetScratch scratch;
        ASSERT_EQ(host::vxsorbetEvaluate(problem.record, kGuard, scratch), 0);
        const double p = std::exp(-problem.record.value);
        sum += p;
        squares += p * p;
      }
      const double mean = sum / kSeeds;
      const double standardError =
          std::sqrt(std::max(0.0, squares - kSeeds * mean * mean) / (kSeeds - 1) / kSeeds);
      const std::string where =
          "dimension " + std::to_string(rect.lower.size()) + " point set " + std::to_string(set);
      EXPECT_LT(standardError, spreadLimit * rect.probability) << where;
      EXPECT_NEAR(mean, rect.probability, 4 * standardError + 2e-7) << where;
    }
  }
}

}  // namespace
