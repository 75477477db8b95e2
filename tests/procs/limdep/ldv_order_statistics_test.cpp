// Percentile brackets, multi-target order statistics (against a full sort) and autocorrelations
// (against statsmodels), and the damped Newton minimiser on problems with known answers.
#include "procs/limdep/bayes/chain_order_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "procs/limdep/bayes/newton_minimiser.h"
#include "runtime/missing.h"

namespace {

using namespace limdep;

TEST(LdvQuantileBracketTest, DefinitionsGiveTheirPositionsAndWeights) {
  struct Case {
    int32_t definition;
    double n, p, lower, upper, weight;
  };
  const Case cases[] = {
      {1, 10, 0.25, 1, 2, 0.5},  // c = 2.5: ranks 2 and 3, halfway
      {2, 10, 0.25, 1, 1, 0},    // a tie at 2.5 goes to the even rank, 2
      {2, 10, 0.35, 3, 3, 0},    // c = 3.5: the even rank 4
      {2, 10, 0.31, 2, 2, 0},    // c = 3.1: nearest rank 3
      {3, 10, 0.25, 1, 2, 1},    // the next rank when c is not whole
      {3, 10, 0.3, 2, 3, 0},     // c = 3 whole: rank 3
      {4, 9, 0.25, 1, 2, 0.5},   // c = (n + 1) p = 2.5
      {5, 10, 0.5, 4, 5, 0.5},   // whole c averages the two
      {5, 10, 0.55, 4, 5, 1},   {1, 10, 0.0, 0, 0, 0},
      {5, 10, 1.0, 9, 9, 0.5},  {4, 10, 1.0, 9, 9, 0},
  };
  for (const Case& c : cases) {
    double lower = -1, upper = -1;
    const double weight = ldvQuantileBracket(c.definition, c.n, c.p, &lower, &upper);
    EXPECT_DOUBLE_EQ(lower, c.lower) << c.definition << " " << c.p;
    EXPECT_DOUBLE_EQ(upper, c.upper) << c.definition << " " << c.p;
    EXPECT_DOUBLE_EQ(weight, c.weight) << c.definition << " " << c.p;
  }
  double lower = 0, upper = 0;
  EXPECT_EQ(ldvQuantileBracket(6, 10, 0.25, &lower, &upper), 0.5);
  EXPECT_NEAR(lower, 2.5 - 1.110223024625157e-12, 1e-15);  // unrounded, unclamped
  EXPECT_NEAR(upper, 2.5 + 1.110223024625157e-12, 1e-15);
}

// Every position's order statistic and the next one agree with a full sort, on samples with many
// ties and without, short and long, with targets at the ends and inside.
TEST(LdvQuantilesTest, SelectionAgreesWithAFullSort) {
  std::mt19937_64 random(20261218);
  for (const int32_t n : {1, 7, 10, 11, 41, 500, 20000}) {
    for (const int32_t distinct : {2, 5, 1000000}) {
      std::uniform_int_distribution<int32_t> draw(0, distinct - 1);
      std::vector<double> sample(static_cast<size_t>(n));
      for (double& v : sample) v = draw(random) * 0.5;
      std::vector<double> sorted = sample;
      std::sort(sorted.begin(), sorted.end());
      std::vector<double> positions = {
          -0.5, 0, 0.025 * (n - 1), 0.5 * (n - 1) + 0.25, 0.975 * (n - 1), n - 1.5, n - 1.0};
      for (double& p : positions) p = std::min(p, n - 1.0);
      std::vector<double> ordered = positions;
      std::sort(ordered.begin(), ordered.end());
      std::vector<double> valueAt(ordered.size()), nextAfter(ordered.size());
      std::vector<double> work = sample;
      ASSERT_EQ(ldvQuantiles(n, work.data(), static_cast<int32_t>(ordered.size()), ordered.data(),
                             valueAt.data(), nextAfter.data()),
                0);
      for (size_t i = 0; i < ordered.size(); ++i) {
        const auto k =
            std::clamp<int64_t>(static_cast<int64_t>(std::ceil(ordered[i])), 0, int64_t{n} - 1);
        EXPECT_EQ(valueAt[i], sorted[static_cast<size_t>(k)]) << n << " " << ordered[i];
        EXPECT_EQ(nextAfter[i], sorted[static_cast<size_t>(std::min<int64_t>(k + 1, n - 1))])
            << n << " " << ordered[i];
      }
      std::vector<double> permuted = work;
      std::sort(permuted.begin(), permuted.end());
      EXPECT_EQ(permuted, sorted);  // a permutation of the sample
    }
  }
}

TEST(LdvQuantilesTest, BadArgumentsLeaveTheOutputs) {
  double values[] = {3, 1, 2};
  double at[2] = {-7, -7};
  const double unordered[] = {1, 0};
  const double beyond[] = {0, 3};
  const double below[] = {-1.5, 0};
  EXPECT_EQ(ldvQuantiles(3, values, 2, unordered, at, nullptr), -1);
  EXPECT_EQ(ldvQuantiles(3, values, 2, beyond, at, nullptr), -1);
  EXPECT_EQ(ldvQuantiles(3, values, 2, below, at, nullptr), -1);
  EXPECT_EQ(ldvQuantiles(0, values, 2, beyond, at, nullptr), -1);
  EXPECT_EQ(at[0], -7);
  // Tied minima: the minimum, with the minimum again as the next value.
  double tied[] = {4, 1, 1, 9};
  const double ends[] = {0, 3};
  double next[2];
  ASSERT_EQ(ldvQuantiles(4, tied, 2, ends, at, next), 0);
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(next[0], 1);
  EXPECT_EQ(at[1], 9);
}

// statsmodels 0.13: acf(x, nlags=4, adjusted=False, fft=False, alpha=0.05); the standard errors
// are the half-widths of its Bartlett intervals over 1.959963984540054.
TEST(LdvAutocorrelationsTest, MatchStatsmodelsOnACompleteSeries) {
  std::vector<double> x = {1.2, 0.4, 2.5, 1.9, 3.1, 2.2, 1.0, 0.7, 1.8, 2.6, 3.3, 2.9};
  const double rhoRef[] = {1.0, 0.36087707928278245, -0.1340462302873191, -0.5314322747893714,
                           -0.40613523439187726};
  const double seRef[] = {0.0, 0.28867513459481287, 0.3240967618761593, 0.3286844125210667,
                          0.39383180015790975};
  double mean = 0, gamma[5], rho[5], se[5];
  int32_t pairs[5];
  ASSERT_EQ(ldvAutocorrelations(x.data(), 12, 4, &mean, gamma, pairs, rho, se), 0);
  EXPECT_NEAR(mean, 1.9666666666666668, 1e-15);
  EXPECT_NEAR(gamma[0], 0.8572222222222221, 1e-14);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_NEAR(rho[k], rhoRef[k], 1e-13) << k;
    EXPECT_NEAR(se[k], seRef[k], 1e-13) << k;
    EXPECT_EQ(pairs[k], 12 - k);
  }
}

TEST(LdvAutocorrelationsTest, MissingValuesConstantAndShortSeries) {
  // Pairs with a missing value drop out and the sum is divided by the complete pairs.
  std::vector<double> x = {1, kRtMissing, 3, 5, kRtMissing, 2};
  double gamma[4];
  int32_t pairs[4];
  ASSERT_EQ(ldvAutocovariances(x.data(), 6, 3, nullptr, gamma, pairs), 4);
  EXPECT_EQ(pairs[0], 4);
  EXPECT_DOUBLE_EQ(gamma[0], (1 + 9 + 25 + 4) / 4.0);
  EXPECT_EQ(pairs[1], 1);  // only (3, 5)
  EXPECT_DOUBLE_EQ(gamma[1], 15.0);
  EXPECT_EQ(pairs[2], 2);  // (1, 3) and (5, 2)
  EXPECT_EQ(pairs[3], 2);  // (1, 5) and (3, 2)
  std::vector<double> gaps = {1, kRtMissing, 2, kRtMissing, 3};
  double mean = 0, rho[2];
  ASSERT_EQ(ldvAutocorrelations(gaps.data(), 5, 1, &mean, gamma, pairs, rho, nullptr), 0);
  EXPECT_EQ(pairs[1], 0);
  EXPECT_TRUE(rtIsMissing(gamma[1]));
  EXPECT_TRUE(rtIsMissing(rho[1]));

  std::vector<double> constant(8, 2.5);
  EXPECT_EQ(ldvAutocorrelations(constant.data(), 8, 2, &mean, gamma, pairs, rho, nullptr), -12);
  std::vector<double> single = {kRtMissing, 4, kRtMissing};
  EXPECT_EQ(ldvAutocorrelations(single.data(), 3, 1, &mean, gamma, pairs, rho, nullptr), -10);
}

// f(x) = 1/2 (x - a)' H (x - a) with H constant: the caller's context.
struct Quadratic {
  Quadratic(std::array<double, 6> h, std::array<double, 3> a, std::array<double, 3> start) {
    std::copy(h.begin(), h.end(), hessian);
    std::copy(a.begin(), a.end(), center);
    std::copy(start.begin(), start.end(), x);
  }
  double hessian[6] = {};  // packed
  double center[3] = {};
  double x[3] = {}, saved[3] = {}, solution[3] = {}, gradient[3] = {}, packed[6] = {};
  double work[32] = {};
  double ridge = 0;
  int32_t convergedAfter = 0;  // converged() answers 0 from this call on
  int32_t calls = 0;
  MinimizerState state;

  double value() const {
    double d[3], f = 0;
    for (int i = 0; i < 3; ++i) d[i] = x[i] - center[i];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        f += 0.5 * d[i] * d[j] * hessian[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i];
    return f;
  }
  static double objective(void* c) { return static_cast<Quadratic*>(c)->value(); }
  static void derivatives(void* c) {
    auto& q = *static_cast<Quadratic*>(c);
    for (int i = 0; i < 3; ++i) {
      q.gradient[i] = 0;
      for (int j = 0; j < 3; ++j)
        q.gradient[i] +=
            q.hessian[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i] * (q.x[j] - q.center[j]);
    }
    std::copy(q.hessian, q.hessian + 6, q.packed);
  }
  static int32_t converged(void* c) {
    auto& q = *static_cast<Quadratic*>(c);
    if (++q.calls >= q.convergedAfter) return 0;
    double g = 0;
    for (double v : q.gradient) g = std::max(g, std::fabs(v));
    return g < 1e-10 ? 0 : 1;
  }
  int32_t run() {
    state.work = work;
    state.hessian = packed;
    state.gradient = gradient;
    state.parameters = x;
    state.savedParameters = saved;
    state.solution = solution;
    MinimizerSettings settings;
    settings.parameterCount = 3;
    return ldvMinimize(this, state, settings, &ridge, objective, derivatives, converged);
  }
};

TEST(LdvMinimizeTest, ConvexQuadraticTakesOneNewtonStep) {
  Quadratic q({4, 1, 3, 0.5, 0.2, 2}, {1, -2, 0.5}, {0, 0, 0});
  q.convergedAfter = 100;
  EXPECT_EQ(q.run(), kMinimizeConverged);
  EXPECT_EQ(q.calls, 1);
  EXPECT_EQ(q.ridge, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q.x[i], q.center[i], 1e-12);
}

TEST(LdvMinimizeTest, RidgeGrowsUntilTheHessianFactorsAndFlagsASaddle) {
  // H = diag(-2, 2, 2): ridge factor r = f * sqrt(12) / 6 must exceed 2, so f goes 0.0625, 1,
  // 16. Declared converged after that ridged step, the Hessian alone does not factor: status 4.
  Quadratic q({-2, 0, 2, 0, 0, 2}, {0, 0, 0}, {1, 1, 1});
  q.convergedAfter = 1;
  EXPECT_EQ(q.run(), kMinimizeSingularAtSolution);
  EXPECT_EQ(q.ridge, 16);
  // A Hessian that no ridge can make factor: the start of the iteration is restored.
  Quadratic bad({std::nan(""), 0, 1, 0, 0, 1}, {0, 0, 0}, {0.25, 0.5, 0.75});
  bad.convergedAfter = 100;
  EXPECT_EQ(bad.run(), kMinimizeRidgeTooLarge);
  EXPECT_EQ(bad.x[0], 0.25);
  EXPECT_EQ(bad.x[2], 0.75);
}

// f = exp(x0) - 2 x0 + (x1 - x0)^2 + cosh(x2 - 1/2): the minimum is at (ln 2, ln 2, 1/2), far
// from the start, so the line search and several Newton steps do the work.
struct Smooth {
  double x[3] = {3, -2, 2.5}, saved[3] = {}, solution[3] = {}, gradient[3] = {}, packed[6] = {};
  double work[32] = {};
  double ridge = 0;
  static double objective(void* c) {
    const double* x = static_cast<Smooth*>(c)->x;
    return std::exp(x[0]) - 2 * x[0] + (x[1] - x[0]) * (x[1] - x[0]) + std::cosh(x[2] - 0.5);
  }
  static void derivatives(void* c) {
    auto& s = *static_cast<Smooth*>(c);
    const double* x = s.x;
    s.gradient[0] = std::exp(x[0]) - 2 - 2 * (x[1] - x[0]);
    s.gradient[1] = 2 * (x[1] - x[0]);
    s.gradient[2] = std::sinh(x[2] - 0.5);
    const double h[6] = {std::exp(x[0]) + 2, -2, 2, 0, 0, std::cosh(x[2] - 0.5)};
    std::copy(h, h + 6, s.packed);
  }
  static int32_t converged(void* c) {
    double g = 0;
    for (double v : static_cast<Smooth*>(c)->gradient) g = std::max(g, std::fabs(v));
    // The sufficient-decrease test refuses steps whose predicted decrease is below the
    // objective's rounding, so the caller asks for what Newton steps reach before that.
    return g < 1e-6 ? 0 : 1;
  }
};

TEST(LdvMinimizeTest, NewtonWithBacktrackingFindsTheMinimumOfASmoothFunction) {
  Smooth s;
  MinimizerState state;
  state.work = s.work;
  state.hessian = s.packed;
  state.gradient = s.gradient;
  state.parameters = s.x;
  state.savedParameters = s.saved;
  state.solution = s.solution;
  MinimizerSettings settings;
  settings.parameterCount = 3;
  ASSERT_EQ(ldvMinimize(&s, state, settings, &s.ridge, Smooth::objective, Smooth::derivatives,
                        Smooth::converged),
            kMinimizeConverged);
  EXPECT_NEAR(s.x[0], std::log(2.0), 1e-6);
  EXPECT_NEAR(s.x[1], std::log(2.0), 1e-6);
  EXPECT_NEAR(s.x[2], 0.5, 1e-6);
  EXPECT_NEAR(state.objective, 2 - 2 * std::log(2.0) + 1, 1e-12);
}

TEST(LdvMinimizeTest, TriangularSolvesInvertTheFactor) {
  // L = [[2, 0, 0], [1, 3, 0], [0.5, -1, 4]] packed by rows; b = L L' x for x = (1, -2, 3).
  const double factor[] = {2, 1, 3, 0.5, -1, 4};
  const double x[] = {1, -2, 3};
  // L' x = (2*1 + 1*(-2) + 0.5*3, 3*(-2) - 1*3, 4*3) = (1.5, -9, 12); L (L' x):
  double b[] = {2 * 1.5, 1 * 1.5 + 3 * -9, 0.5 * 1.5 - 1 * -9 + 4 * 12};
  ldvSolveLower(3, factor, b);
  ldvSolveUpper(3, factor, b);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x[i], 1e-14);
  const double singular[] = {0, 1, 3, 0, 0, 0};
  double y[] = {5, 6, 7};
  ldvSolveLower(3, singular, y);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[2], 0);
}

}  // namespace
