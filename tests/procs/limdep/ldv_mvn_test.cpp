// Multivariate normal terms against scipy (densities, an exact conditional probability and a
// bivariate probability), the correlation Jacobian against differences of L L', and the
// integrator's statuses.
//
// Reference (scipy 1.10), R = [[1, .3, -.2], [.3, 1, .5], [-.2, .5, 1]], z = (.4, -1.1, .7):
//   L = numpy.linalg.cholesky(R)
//   -multivariate_normal(zeros(3), R).logpdf(z)                      = 5.2686027805589735
//   z1, z2 values and z3 > .2: -logpdf(z[:2]) - log(norm.sf((.2 - mu) / sqrt(v))) with the
//   conditional mean mu and variance v of z3                         = 5.048454418655833
//   P(z1 > -.3, z2 < .6) with rho = .3: multivariate_normal([0, 0], [[1, -.3], [-.3, 1]])
//   .cdf([.3, .6])                                                    = 0.4110744433741252
#include "procs/limdep/likelihood/multivariate_normal_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "interval/probability.h"
#include "random/procedure_stream.h"
#include "runtime/missing.h"

namespace {

using namespace limdep;

constexpr double kTailGuard[3] = {1e-10, -1e10, 24.025850929940457};

// A problem of capacity 3 with its own buffers and stream.
struct Fixture {
  std::vector<int32_t> kinds = std::vector<int32_t>(3);
  std::vector<double> limits = std::vector<double>(6), work = std::vector<double>(3),
                      cholesky = std::vector<double>(6), limitDerivatives = std::vector<double>(6),
                      choleskyDerivatives = std::vector<double>(3),
                      correlationDerivatives = std::vector<double>(3),
                      jacobian = std::vector<double>(6), jacobianInverse = std::vector<double>(6),
                      buffer = std::vector<double>(3);
  RandomStream* stream = rngCreateProcedureStream(20261218, nullptr);
  MvnProblem problem;

  Fixture() {
    ldvRegisterMvnCallbacks(problem);
    problem.kinds = kinds.data();
    problem.limits = limits.data();
    problem.work = work.data();
    problem.cholesky = cholesky.data();
    problem.limitDerivatives = limitDerivatives.data();
    problem.choleskyDerivatives = choleskyDerivatives.data();
    problem.correlationDerivatives = correlationDerivatives.data();
    problem.jacobian = jacobian.data();
    problem.jacobianInverse = jacobianInverse.data();
    problem.step = 1e-6;
    problem.seed = 7;
    problem.integration.fixedCount = 1;
    problem.integration.antithetic = 1;
    problem.integration.fixedEvaluations = 20;
    problem.integration.buffer = buffer.data();
    problem.integration.drawContext = stream;
    problem.integration.integrandContext = &problem;
  }
  ~Fixture() { std::free(stream); }
  void correlation3() {
    const double L[] = {1, 0.3, 0.9539392014169456, -0.2, 0.5870395085642742, 0.7844645405527362};
    cholesky.assign(L, L + 6);
    problem.componentCount = 3;
  }
};

TEST(LdvMvnTest, ValuesAloneGiveTheJointDensityWithoutDraws) {
  Fixture f;
  f.correlation3();
  f.kinds = {kMvnValue, kMvnValue, kMvnValue};
  f.limits = {0.4, 0, -1.1, 0, 0.7, 0};
  EXPECT_NEAR(ldvMvnNegLogProbability(kTailGuard, f.problem), 5.2686027805589735, 1e-13);
  EXPECT_EQ(f.problem.leadingValueCount, 3);
  EXPECT_EQ(f.limits[2], -1.1);  // the limits come back as they were
}

TEST(LdvMvnTest, OneLimitedComponentAfterTheValuesIsExact) {
  Fixture f;
  f.correlation3();
  f.kinds = {kMvnValue, kMvnValue, kMvnAbove};
  f.limits = {0.4, 0, -1.1, 0, 0.2, 0};
  f.problem.integration.drawContext = nullptr;  // no draw may happen
  ASSERT_EQ(ldvMvnEvaluate(kTailGuard, f.problem, false), 0);
  EXPECT_NEAR(f.problem.value, 5.048454418655833, 1e-12);
}

// Counts integrand calls around the real one.
int32_t gCalls = 0;
int32_t countingIntegrand(void* context, int32_t count, const double* u, double* value) {
  ++gCalls;
  return ldvMvnIntegrandCallback(context, count, u, value);
}

TEST(LdvMvnTest, TwoLimitedComponentsIntegrateOverOneUniformPerDraw) {
  Fixture f;
  f.problem.componentCount = 2;
  f.cholesky = {1, 0.3, std::sqrt(1 - 0.09), 0, 0, 0};
  f.kinds = {kMvnAbove, kMvnBelow, 0};
  f.limits = {-0.3, 0, 0.6, 0, 0, 0};
  f.problem.integration.integrand = countingIntegrand;
  gCalls = 0;
  const double twenty = ldvMvnNegLogProbability(kTailGuard, f.problem);
  EXPECT_EQ(gCalls, 40);  // 20 draws, each with its antithetic twin
  EXPECT_EQ(f.problem.simulatedCount, 1);
  EXPECT_NEAR(twenty, 0.8889809534565336, 0.02);
  // The same seed gives the same draws, so the same value.
  EXPECT_EQ(ldvMvnNegLogProbability(kTailGuard, f.problem), twenty);
  // Many draws converge on the probability.
  f.problem.integration.fixedEvaluations = 200000;
  EXPECT_NEAR(std::exp(-ldvMvnNegLogProbability(kTailGuard, f.problem)), 0.4110744433741252, 5e-4);
}

// F(rho) = -log phi(y) - log(1 - Phi((a - rho y) / sqrt(1 - rho^2))) for a value y and a second
// component above a: dF/drho in closed form.
TEST(LdvMvnTest, CorrelationDerivativeMatchesTheClosedForm) {
  Fixture f;
  const double rho = 0.45, y = 0.8, a = 0.1;
  f.problem.componentCount = 2;
  f.cholesky = {1, rho, std::sqrt(1 - rho * rho), 0, 0, 0};
  f.kinds = {kMvnValue, kMvnAbove, 0};
  f.limits = {y, 0, a, 0, 0, 0};
  ASSERT_EQ(ldvMvnCorrelationJacobian(f.problem), 0);
  ASSERT_EQ(ldvMvnEvaluate(kTailGuard, f.problem, true), 0);
  const double s = std::sqrt(1 - rho * rho);
  const double t = (a - rho * y) / s;
  const double dt = (-y * s - (a - rho * y) * (-rho / s)) / (s * s);
  const double density = std::exp(-t * t / 2) / std::sqrt(2 * M_PI);
  const double dF = density * dt / (1 - ivlNormalCdf(t));
  EXPECT_NEAR(f.correlationDerivatives[0], dF, 2e-4);
  // d/da: the density over the upper tail, divided by the conditional scale.
  EXPECT_NEAR(f.limitDerivatives[2], density / s / (1 - ivlNormalCdf(t)), 1e-5);
  // d/dy: y's own term plus the conditional mean's shift.
  EXPECT_NEAR(f.limitDerivatives[0], y - density * rho / s / (1 - ivlNormalCdf(t)), 1e-5);
}

// J holds d(rho)/d(lower elements of L) with each diagonal moving to keep its row of unit
// length: compare with central differences of L L'.
TEST(LdvMvnTest, JacobianMatchesDifferencesOfTheCorrelations) {
  Fixture f;
  f.correlation3();
  ASSERT_EQ(ldvMvnCorrelationJacobian(f.problem), 0);
  const auto correlations = [](std::vector<double> L) {
    // Rows renormalised through their diagonals.
    for (int r = 1; r < 3; ++r) {
      double squares = 0;
      for (int c = 0; c < r; ++c) squares += L[r * (r + 1) / 2 + c] * L[r * (r + 1) / 2 + c];
      L[r * (r + 1) / 2 + r] = std::sqrt(1 - squares);
    }
    const auto l = [&](int r, int c) { return c <= r ? L[r * (r + 1) / 2 + c] : 0.0; };
    std::vector<double> rho;  // (1,0), (2,0), (2,1)
    for (int i = 1; i < 3; ++i)
      for (int j = 0; j < i; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += l(i, k) * l(j, k);
        rho.push_back(sum);
      }
    return rho;
  };
  const int rows[] = {1, 2, 2}, cols[] = {0, 0, 1};
  for (int p = 0; p < 3; ++p) {  // element perturbed
    std::vector<double> up = f.cholesky, down = f.cholesky;
    const int at = rows[p] * (rows[p] + 1) / 2 + cols[p];
    up[at] += 1e-6;
    down[at] -= 1e-6;
    const std::vector<double> hi = correlations(up), lo = correlations(down);
    for (int q = 0; q < 3; ++q) {  // correlation
      const double numeric = (hi[q] - lo[q]) / 2e-6;
      const double analytic = p <= q ? f.jacobian[q * (q + 1) / 2 + p] : 0.0;
      EXPECT_NEAR(analytic, numeric, 1e-8) << "rho " << q << " by element " << p;
    }
  }
  // J^-1 J = I.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      double sum = 0;
      for (int k = j; k <= i; ++k)
        sum += f.jacobianInverse[i * (i + 1) / 2 + k] * f.jacobian[k * (k + 1) / 2 + j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-13);
    }
}

TEST(LdvMvnTest, AnOverflowingValueSumIsMissingAndStoresNothing) {
  Fixture f;
  f.problem.componentCount = 2;
  f.cholesky = {1, 0, 1, 0, 0, 0};
  f.kinds = {kMvnValue, kMvnValue, 0};
  f.limits = {1e200, 0, 1e200, 0, 0, 0};
  f.problem.value = -7;
  EXPECT_EQ(ldvMvnEvaluate(kTailGuard, f.problem, true), 1);
  EXPECT_EQ(f.problem.value, -7);
  EXPECT_EQ(f.limits[0], 1e200);
}

// Integrands for the integrator's own statuses.
int32_t uniformDraw(void*, int32_t count, double* buffer) {
  for (int32_t i = 0; i < count; ++i) buffer[i] = 0.25 + 0.5 * (i % 2);
  return 0;
}
int32_t constantIntegrand(void*, int32_t, const double*, double* value) {
  *value = 2;
  return 0;
}
double gNext = 0;
int32_t negativeSpread(void*, int32_t, const double*, double* value) {
  gNext = gNext > 0.5 ? 0.1 : 0.9;
  *value = -1 - gNext;
  return 0;
}

TEST(LdvMcIntegrateTest, StatusesOfTheModesAndBudgets) {
  double buffer[2];
  McIntegrationSpec spec;
  McEstimate estimate;
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), -1);
  spec.dimension = 2;
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), -2);  // no buffer, no allocator
  spec.buffer = buffer;
  spec.draw = uniformDraw;
  spec.integrand = constantIntegrand;
  spec.fixedCount = 1;
  spec.modeFlag = 1;
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), -3);
  spec.fixedCount = 0;
  spec.antithetic = 1;
  spec.maxEvaluations = 1;  // halved to nothing
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), -3);
  // A constant integrand has no spread: the first batch meets any target.
  spec.maxEvaluations = 1000;
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), 0);
  EXPECT_EQ(estimate.evaluations, 45);  // 10 x 2 + 25
  EXPECT_EQ(estimate.mean, 2);
  EXPECT_EQ(estimate.errorBound, 0);
  // A negative estimate with spread and no absolute tolerance uses the whole budget.
  spec.antithetic = 0;
  spec.relativeTolerance = 0.01;
  spec.integrand = negativeSpread;
  EXPECT_EQ(ldvMcIntegrate(spec, estimate), 1);
  EXPECT_EQ(estimate.evaluations, 1000);
  EXPECT_NEAR(estimate.mean, -1.5, 1e-12);
  // The variance of the mean: the sample variance over n.
  EXPECT_NEAR(estimate.meanVariance, 0.16 * 1000.0 / 999.0 / 1000.0, 1e-15);
}

}  // namespace

namespace {

// Three limited components at a nearly singular correlation matrix (tests/procs/limdep/
// ldv_mvn_reference.py): z1 above a1 (which hardly restricts it), z2 below b2 (a narrow band given
// z1, whose correlation with z2 is 0.9972) and z3 above a3. Sampled in the components' own order
// nearly every draw of z1 puts z2's conditional mean far above b2 and the estimate comes out
// e^-200 times too small; conditioning on z2 first, 100 antithetic pairs of draws give the
// probability within a few percent, like scipy's multivariate_normal.cdf.
TEST(LdvMvnTest, NearlySingularCorrelationsAreSampledMostRestrictiveFirst) {
  Fixture f;
  f.problem.componentCount = 3;
  f.cholesky = {1, 0.99722135, 0.07449555, -0.60693677, 0.20395264, 0.76813481};
  f.kinds = {kMvnAbove, kMvnBelow, kMvnAbove};
  f.problem.integration.fixedEvaluations = 100;
  struct Case {
    double a1, b2, a3, scipy;
  };
  const Case cases[] = {{-3.9, -3.62, -1.2, 9.920431121003247e-05},
                        {-3.5, -3.4, 0.3, 0.00010524787913390247}};
  for (const Case& c : cases) {
    f.limits = {c.a1, 0, c.b2, 0, c.a3, 0};
    const double p = std::exp(-ldvMvnNegLogProbability(kTailGuard, f.problem));
    EXPECT_NEAR(p / c.scipy, 1, 0.05) << c.a1 << " " << c.b2;
    EXPECT_EQ(f.limits[2], c.b2);  // the record's own limits come back as they were
  }
}

// The estimate is a smooth function of the limits where two components change places as the
// most restrictive: no jump between neighbouring limits. (A jump there would be the difference
// of two orders' estimates, a few percent of the probability.)
TEST(LdvMvnTest, TheBlendOfOrdersIsSmoothWhereComponentsChangePlaces) {
  Fixture f;
  f.correlation3();
  f.problem.componentCount = 3;
  f.kinds = {kMvnBelow, kMvnBelow, kMvnAbove};
  f.problem.integration.fixedEvaluations = 100;
  // z1 below b1 and z2 below -0.4 are equally restrictive at b1 = -0.4.
  const auto term = [&f](double b1) {
    f.limits = {b1, 0, -0.4, 0, -0.2, 0};
    return ldvMvnNegLogProbability(kTailGuard, f.problem);
  };
  const double h = 1e-3;
  double previous = term(-0.45);
  for (double b1 = -0.45 + h; b1 <= -0.35; b1 += h) {
    const double next = term(b1);
    // |d log P / d b1| is below 1.5 here.
    EXPECT_LT(std::fabs(next - previous), 3 * h) << b1;
    previous = next;
  }
}

// A component far in its upper tail keeps its digits: 1 - Phi(x) taken as Phi(-x).
TEST(LdvMvnTest, AnUpperTailProbabilityKeepsItsDigits) {
  Fixture f;
  f.problem.componentCount = 2;
  f.cholesky = {1, 0.3, std::sqrt(1 - 0.09), 0, 0, 0};
  f.kinds = {kMvnValue, kMvnAbove, 0};
  f.limits = {0.5, 0, 6, 0, 0, 0};
  const double p = std::exp(-(ldvMvnNegLogProbability(kTailGuard, f.problem) - 1.0439385332046727));
  EXPECT_NEAR(p / 4.32635224872474e-10, 1, 1e-10);
}

}  // namespace
