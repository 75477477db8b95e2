// The minimisation techniques of the optimizer server: every technique on Rosenbrock and on a
// small probit likelihood, free and with a bound active at the solution, against the known
// minimum and R's glm; the refused techniques; the quasi-Newton search on badly scaled problems
// where its line search stalls, against their closed-form minima.
#include "host/optimizer/minimisation_techniques.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "qorcedar_problems.h"

namespace {

using namespace host::optserver;
using namespace qorcedar_test;

constexpr double kInf = std::numeric_limits<double>::infinity();

Problem twoParameterProblem(double (*function)(const double*, double*), double upperFirst,
                            double upperSecond) {
  Problem p;
  p.n = 2;
  p.objective = [function](const double* x, double* f) {
    *f = function(x, nullptr);
    return 0;
  };
  p.gradient = [function](const double* x, double* f, double* g) {
    *f = function(x, g);
    return 0;
  };
  p.lower = {-kInf, -kInf};
  p.upper = {upperFirst, upperSecond};
  return p;
}

struct Case {
  const char* what;
  double (*function)(const double*, double*);
  double upperFirst, upperSecond;
  double start0, start1;
  double want0, want1, wantF;
};

// The known minima: Rosenbrock (1, 1) and, with x <= 0.5, (0.5, 0.25) where f = (1 - x)²;
// the probit fit of R glm, free and with the slope at its bound 0.5.
const Case kCases[] = {
    {"rosenbrock", rosenbrock, kInf, kInf, -1.2, 1.0, 1.0, 1.0, 0.0},
    {"rosenbrock x<=0.5", rosenbrock, 0.5, kInf, -1.2, 1.0, 0.5, 0.25, 0.25},
    {"probit", probitNegLogLik, kInf, kInf, 0.0, 0.0, kProbitIntercept, kProbitSlope,
     -kProbitLogLik},
    {"probit slope<=0.5", probitNegLogLik, kInf, 0.5, 0.0, 0.0, kProbitBoundIntercept, 0.5,
     -kProbitBoundLogLik},
};

TEST(QorcedarTechniques, EveryTechniqueFindsTheKnownMinimum) {
  const struct {
    int32_t technique;
    double tolerance;  // on the parameters
  } techniques[] = {{kTechQuasiNewton, 1e-5},       {kTechNewtonRaphson, 1e-6},
                    {kTechNewtonRidge, 1e-6},       {kTechTrustRegion, 1e-6},
                    {kTechConjugateGradient, 1e-5}, {kTechNelderMead, 2e-4}};
  Criteria criteria;
  criteria.maxIterations = 2000;
  criteria.maxFunctionCalls = 50000;
  criteria.absGradient = 1e-7;
  for (const auto& t : techniques)
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(techniqueName(t.technique)) + " " + c.what);
      const Problem p = twoParameterProblem(c.function, c.upperFirst, c.upperSecond);
      const Outcome out = minimise(p, t.technique, criteria, {c.start0, c.start1});
      EXPECT_GE(out.status, 0);
      ASSERT_EQ(out.x.size(), 2u);
      EXPECT_NEAR(out.x[0], c.want0, t.tolerance);
      EXPECT_NEAR(out.x[1], c.want1, t.tolerance);
      EXPECT_NEAR(out.objective, c.wantF, 1e-7 + t.tolerance * t.tolerance);
      EXPECT_LE(out.x[0], c.upperFirst);
      EXPECT_LE(out.x[1], c.upperSecond);
      // The history records every accepted iteration with a falling objective.
      EXPECT_EQ(static_cast<int32_t>(out.history.size()), out.iterations);
      for (size_t i = 1; i < out.history.size(); ++i)
        EXPECT_LE(out.history[i].objective, out.history[i - 1].objective);
    }
}

TEST(QorcedarTechniques, LimitsAndUncomputableStartAreReported) {
  const Problem p = twoParameterProblem(rosenbrock, kInf, kInf);
  Criteria few;
  few.maxIterations = 3;
  for (int32_t technique :
       {kTechQuasiNewton, kTechNewtonRaphson, kTechTrustRegion, kTechConjugateGradient}) {
    SCOPED_TRACE(techniqueName(technique));
    const Outcome out = minimise(p, technique, few, {-1.2, 1.0});
    EXPECT_EQ(out.status, kRunLimit);
    EXPECT_EQ(out.iterations, 3);
  }
  // MAXTIME: a deadline already passed stops the search at its first limit check, before any
  // iteration completes, with the status of the other limits.
  Criteria late;
  late.deadline = std::chrono::steady_clock::now();
  for (int32_t technique : {kTechQuasiNewton, kTechNewtonRaphson, kTechTrustRegion,
                            kTechConjugateGradient, kTechNelderMead}) {
    SCOPED_TRACE(techniqueName(technique));
    const Outcome out = minimise(p, technique, late, {-1.2, 1.0});
    EXPECT_EQ(out.status, kRunLimit);
    EXPECT_LE(out.iterations, 1);
  }
  Problem broken = p;
  broken.gradient = [](const double*, double* f, double* g) {
    *f = 1.3407807929942596e154;
    g[0] = g[1] = 0.0;
    return 0;
  };
  broken.objective = [](const double*, double* f) {
    *f = 1.3407807929942596e154;
    return 0;
  };
  for (int32_t technique :
       {kTechQuasiNewton, kTechNewtonRidge, kTechLevenbergMarquardt, kTechNelderMead})
    EXPECT_EQ(minimise(broken, technique, Criteria{}, {0.0, 0.0}).status, kRunStartNotComputable);
  // NONE evaluates the start and stops there.
  const Outcome none = minimise(p, kTechNone, Criteria{}, {-1.2, 1.0});
  EXPECT_EQ(none.status, kRunNoSearch);
  EXPECT_DOUBLE_EQ(none.objective, 24.2);  // 100 (1 - 1.44)² + 2.2²
}

// Without an active bound or constraint the free directions are the unit vectors and the
// projected gradient is the gradient itself; one bound held drops its coordinate.
TEST(QorcedarTechniques, ActiveSetWithoutActiveRowsKeepsTheGradient) {
  Problem p = twoParameterProblem(rosenbrock, kInf, kInf);
  const double x[2] = {0.3, -0.7}, g[2] = {-2.5, 1e-300};
  const ActiveSet free = activeSetAt(p, x, g);
  EXPECT_TRUE(free.boundIndex.empty());
  ASSERT_EQ(free.projectedGradient.size(), 2u);
  EXPECT_EQ(free.projectedGradient[0], -2.5);
  EXPECT_EQ(free.projectedGradient[1], 1e-300);
  ASSERT_EQ(free.freeDirections.size(), 2u);
  EXPECT_EQ(free.freeDirections[0], (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(free.freeDirections[1], (std::vector<double>{0.0, 1.0}));
  p.upper = {0.3, kInf};
  const ActiveSet held = activeSetAt(p, x, g);
  ASSERT_EQ(held.boundIndex.size(), 1u);
  ASSERT_EQ(held.projectedGradient.size(), 1u);
  EXPECT_EQ(held.projectedGradient[0], 1e-300);
}

TEST(QorcedarTechniques, LinearConstraintsWithTheirMultipliersOthersRefused) {
  // min (x - 1)² + (y - 2)² under linear constraints.
  Problem p;
  p.n = 2;
  auto quadratic = [](const double* x, double* g) {
    if (g != nullptr) {
      g[0] = 2.0 * (x[0] - 1.0);
      g[1] = 2.0 * (x[1] - 2.0);
    }
    return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] - 2.0) * (x[1] - 2.0);
  };
  p.objective = [quadratic](const double* x, double* f) {
    *f = quadratic(x, nullptr);
    return 0;
  };
  p.gradient = [quadratic](const double* x, double* f, double* g) {
    *f = quadratic(x, g);
    return 0;
  };
  p.lower = {-kInf, -kInf};
  p.upper = {kInf, kInf};
  struct ConstraintCase {
    const char* what;
    std::vector<double> rows, rhs;
    int32_t equalities;
    double upperY;
    double want0, want1;
    std::vector<double> multipliers;  // bounds first, then constraints
  };
  // Closed forms: the projection of (1, 2) on x + y = 1 is (0, 1) with ∇f = (-2, -2) =
  // 2 (-1, -1); x + y <= 5 is inactive; on x + y = 1 with y <= 0.5, (0.5, 0.5) and
  // ∇f = (-1, -3) = 2 (0, -1) - 1 (1, 1).
  const ConstraintCase cases[] = {
      {"x+y<=1", {-1.0, -1.0}, {-1.0}, 0, kInf, 0.0, 1.0, {2.0}},
      {"x+y<=5", {-1.0, -1.0}, {-5.0}, 0, kInf, 1.0, 2.0, {}},
      {"x+y=1, y<=0.5", {1.0, 1.0}, {1.0}, 1, 0.5, 0.5, 0.5, {2.0, -1.0}},
  };
  for (int32_t technique :
       {kTechQuasiNewton, kTechNewtonRaphson, kTechNewtonRidge, kTechTrustRegion})
    for (const ConstraintCase& k : cases) {
      SCOPED_TRACE(std::string(techniqueName(technique)) + " " + k.what);
      p.rows = k.rows;
      p.rhs = k.rhs;
      p.equalityCount = k.equalities;
      p.upper = {kInf, k.upperY};
      const Outcome out = minimise(p, technique, Criteria{}, {3.0, -4.0});
      EXPECT_GE(out.status, 0);
      ASSERT_EQ(out.x.size(), 2u);
      EXPECT_NEAR(out.x[0], k.want0, 1e-7);
      EXPECT_NEAR(out.x[1], k.want1, 1e-7);
      const ActiveSet set = activeSetAt(p, out.x.data(), out.gradient.data());
      ASSERT_EQ(set.multipliers.size(), k.multipliers.size());
      for (size_t i = 0; i < k.multipliers.size(); ++i)
        EXPECT_NEAR(set.multipliers[i], k.multipliers[i], 1e-6);
    }
  p.upper = {kInf, kInf};
  for (int32_t technique :
       {kTechLevenbergMarquardt, kTechDoubleDogleg, kTechConjugateGradient, kTechNelderMead})
    EXPECT_NE(techniqueRefusal(technique, true), "");
  EXPECT_EQ(techniqueRefusal(kTechNewtonRaphson, false), "");
  for (int32_t technique : {int32_t{kTechOldNewton}, int32_t{kTechHybridQuasiNewton},
                            int32_t{kTechQuadraticActiveSet}, int32_t{99}}) {
    EXPECT_NE(techniqueRefusal(technique, false), "");
    EXPECT_EQ(minimise(p, technique, Criteria{}, {0.0, 0.0}).status, kRunInternalFailure);
  }
}

}  // namespace

namespace {

using namespace host::optserver;
using namespace qorcedar_test;

TEST(QorcedarTechniques, UncomputablePointsAreSteppedBackFromAndKernelFailuresReported) {
  // Rosenbrock that cannot be computed right of x = 1.05: the searches overshoot there from
  // (-1.2, 1) and must still reach (1, 1).
  Problem p;
  p.n = 2;
  auto guarded = [](const double* x, double* f, double* g) {
    if (x[0] > 1.05) {
      *f = 1.3407807929942596e154;
      if (g != nullptr) g[0] = g[1] = 0.0;
      return 0;
    }
    *f = rosenbrock(x, g);
    return 0;
  };
  p.objective = [guarded](const double* x, double* f) { return guarded(x, f, nullptr); };
  p.gradient = guarded;
  p.lower = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  p.upper = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Criteria criteria;
  criteria.maxIterations = 2000;
  criteria.maxFunctionCalls = 50000;
  for (int32_t technique :
       {kTechQuasiNewton, kTechNewtonRaphson, kTechNewtonRidge, kTechTrustRegion,
        kTechLevenbergMarquardt, kTechDoubleDogleg, kTechConjugateGradient, kTechNelderMead}) {
    SCOPED_TRACE(techniqueName(technique));
    const Outcome out = minimise(p, technique, criteria, {-1.2, 1.0});
    EXPECT_GE(out.status, 0);
    EXPECT_NEAR(out.x[0], 1.0, 2e-4);
    EXPECT_NEAR(out.x[1], 1.0, 4e-4);
  }
  // A kernel that fails after its first calls ends the search with the failure status.
  int calls = 0;
  p.gradient = [&calls](const double* x, double* f, double* g) {
    *f = rosenbrock(x, g);
    return ++calls > 3 ? 1 : 0;
  };
  p.objective = [&calls](const double* x, double* f) {
    *f = rosenbrock(x, nullptr);
    return ++calls > 3 ? 1 : 0;
  };
  for (int32_t technique : {kTechQuasiNewton, kTechNewtonRaphson, kTechConjugateGradient}) {
    calls = 0;
    EXPECT_EQ(minimise(p, technique, criteria, {-1.2, 1.0}).status, kRunKernelFailed)
        << techniqueName(technique);
  }
}

}  // namespace

namespace {

using namespace host::optserver;
using namespace qorcedar_test;

// The small probit among twelve badly scaled coordinates: y = D H c with H the Householder
// reflection I − 2 v vᵀ / vᵀv (v_i = i + 1) and D = diag(1, 100, 1, ...), and
// f(c) = −log L(y0, y1) + ½ Σ_{i≥2} s_i y_i² with curvatures s_i from 1e-3 to 1e3. Its Hessian
// spans about nine orders of magnitude in directions that the reflection mixes, like spline
// bases beside an income; the minimum is y = (a, b, 0, ...) with (a, b) R's glm fit, so
// c = H D⁻¹ y (H is its own inverse). A limited-memory BFGS stopped at the 200-iteration limit
// here, short of the minimum.
constexpr int kScaledN = 12;

void reflect(const double* in, double* out) {
  double vv = 0.0, vx = 0.0;
  for (int i = 0; i < kScaledN; ++i) {
    vv += (i + 1.0) * (i + 1.0);
    vx += (i + 1.0) * in[i];
  }
  for (int i = 0; i < kScaledN; ++i) out[i] = in[i] - 2.0 * (i + 1.0) * vx / vv;
}

double columnScale(int i) { return i == 1 ? 100.0 : 1.0; }
double curvature(int i) { return std::pow(10.0, -3.0 + 6.0 * (i - 2) / (kScaledN - 3)); }

double badlyScaledProbit(const double* c, double* g) {
  double y[kScaledN];
  reflect(c, y);
  for (int i = 0; i < kScaledN; ++i) y[i] *= columnScale(i);
  double gy[kScaledN] = {};
  double f = probitNegLogLik(y, g != nullptr ? gy : nullptr);
  for (int i = 2; i < kScaledN; ++i) {
    f += 0.5 * curvature(i) * y[i] * y[i];
    gy[i] = curvature(i) * y[i];
  }
  if (g != nullptr) {  // ∂f/∂c = H D ∂f/∂y
    for (int i = 0; i < kScaledN; ++i) gy[i] *= columnScale(i);
    reflect(gy, g);
  }
  return f;
}

TEST(QorcedarTechniques, QuasiNewtonConvergesOnABadlyScaledLikelihood) {
  Problem p;
  p.n = kScaledN;
  p.objective = [](const double* x, double* f) {
    *f = badlyScaledProbit(x, nullptr);
    return 0;
  };
  p.gradient = [](const double* x, double* f, double* g) {
    *f = badlyScaledProbit(x, g);
    return 0;
  };
  p.lower.assign(kScaledN, -std::numeric_limits<double>::infinity());
  p.upper.assign(kScaledN, std::numeric_limits<double>::infinity());
  const Outcome out = minimise(p, kTechQuasiNewton, Criteria{}, std::vector<double>(kScaledN, 0.5));
  ASSERT_GE(out.status, 0) << "iterations " << out.iterations;
  EXPECT_NEAR(out.objective, -kProbitLogLik, 1e-7);
  ASSERT_EQ(out.x.size(), size_t{kScaledN});
  double y[kScaledN] = {kProbitIntercept, kProbitSlope / 100.0};
  double want[kScaledN];
  reflect(y, want);
  for (int i = 0; i < kScaledN; ++i) EXPECT_NEAR(out.x[i], want[i], 1e-4) << i;
}

}  // namespace

namespace {

using namespace host::optserver;

// ½ Σ s_i (x_i − c_i)² over x >= 0, with curvatures s_i nine orders of magnitude apart and the
// outer product of the scores standing in by the identity (as the scores of variances can
// misjudge their curvature). The first steps along −g run the stiff coordinates onto their
// bound, where the gradient points inward; within that working set the search settles the
// flat coordinate, and its changes grow small long before the minimum. The minimum is the
// closed form x_i = max(c_i, 0), f = ½ Σ_{c_i<0} s_i c_i².
struct ScaledQuadratic {
  const char* what;
  std::vector<double> s, c, start;
};

double scaledQuadratic(const ScaledQuadratic& q, const double* x, double* g) {
  double f = 0.0;
  for (size_t i = 0; i < q.s.size(); ++i) {
    f += 0.5 * q.s[i] * (x[i] - q.c[i]) * (x[i] - q.c[i]);
    if (g != nullptr) g[i] = q.s[i] * (x[i] - q.c[i]);
  }
  return f;
}

TEST(QorcedarTechniques, QuasiNewtonDoesNotTakeAStalledWorkingSetForConvergence) {
  const ScaledQuadratic cases[] = {
      {"scales 1 and 1e7", {1.0, 1e7}, {1.0, 1e-3}, {5.0, 1.0}},
      {"a third held by its bound", {1.0, 1e7, 1e3}, {1.0, 1e-3, -1.0}, {5.0, 1.0, 1.0}},
      {"two stiff", {1e7, 1.0, 1e5}, {2e-4, 3.0, 1e-2}, {1.0, 1.0, 1.0}},
  };
  for (const ScaledQuadratic& q : cases) {
    const int32_t n = static_cast<int32_t>(q.s.size());
    Problem p;
    p.n = n;
    p.objective = [q](const double* x, double* f) {
      *f = scaledQuadratic(q, x, nullptr);
      return 0;
    };
    p.gradient = [q](const double* x, double* f, double* g) {
      *f = scaledQuadratic(q, x, g);
      return 0;
    };
    p.outerProduct = [n](const double*, double* packed) {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k <= i; ++k) packed[size_t(i) * (i + 1) / 2 + k] = i == k ? 1.0 : 0.0;
      return 0;
    };
    p.lower.assign(q.s.size(), 0.0);
    p.upper.assign(q.s.size(), kInf);
    Criteria criteria;  // the relative function test in place of the gradient test, as SSM's
    criteria.relFunction = 1.053671212772351e-9;
    criteria.relGradient = 0.0;
    const Outcome out = minimise(p, kTechQuasiNewton, criteria, q.start);
    double best = 0.0;
    for (size_t i = 0; i < q.s.size(); ++i)
      if (q.c[i] < 0.0) best += 0.5 * q.s[i] * q.c[i] * q.c[i];
    if (out.status < 0) {  // an honest failure would do; a convergence short of it would not
      EXPECT_EQ(out.status, kRunNoProgress) << q.what;
      continue;
    }
    EXPECT_NEAR(out.objective, best, 1e-6 * std::max(1.0, best)) << q.what << " status "
                                                                 << out.status;
    ASSERT_EQ(out.x.size(), q.s.size());
    for (size_t i = 0; i < q.s.size(); ++i)
      EXPECT_NEAR(out.x[i], std::max(q.c[i], 0.0), 1e-6 * std::max(1.0, std::fabs(q.c[i])))
          << q.what << " " << i;
  }
}

}  // namespace

namespace {

using namespace host::optserver;

// Minus the log likelihood of Gaussian variances, Σ log v_i + a_i / v_i, minimal at v = a with
// f = Σ (log a_i + 1), each v_i bounded below by the variance floor of the state space
// procedure. From v = 1 the curvature (1 − 2 a_i, negative there) says nothing of the curvature
// at the minimum (1 / a_i, up to 1e7): the steps of the first matrices are cut by orders of
// magnitude, and their small changes once passed the relative function test far from the
// minimum.
double varianceObjective(const std::vector<double>& a, const double* v, double* g) {
  double f = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    f += std::log(v[i]) + a[i] / v[i];
    if (g != nullptr) g[i] = 1.0 / v[i] - a[i] / (v[i] * v[i]);
  }
  return f;
}

TEST(QorcedarTechniques, QuasiNewtonDoesNotTakeACutStepForConvergence) {
  const struct {
    const char* what;
    std::vector<double> a;
  } cases[] = {
      {"three variances", {1e-4, 1e-6, 2.5e-3}},
      {"four variances", {3.5e-6, 3e-4, 1e-7, 2.3e-4}},
      {"scales 1 and 1e-7", {1.0, 1e-7}},
  };
  for (const auto& vc : cases) {
    const std::vector<double> a = vc.a;
    Problem p;
    p.n = static_cast<int32_t>(a.size());
    p.objective = [a](const double* v, double* f) {
      *f = varianceObjective(a, v, nullptr);
      return 0;
    };
    p.gradient = [a](const double* v, double* f, double* g) {
      *f = varianceObjective(a, v, g);
      return 0;
    };
    p.lower.assign(a.size(), 1.053671212772351e-08);
    p.upper.assign(a.size(), kInf);
    Criteria criteria;
    criteria.relFunction = 1.053671212772351e-9;
    criteria.relGradient = 0.0;
    const Outcome out = minimise(p, kTechQuasiNewton, criteria, std::vector<double>(a.size(), 1.0));
    if (out.status < 0) {  // an honest failure would do; a convergence short of it would not
      EXPECT_EQ(out.status, kRunNoProgress) << vc.what;
      continue;
    }
    double best = 0.0;
    for (double ai : a) best += std::log(ai) + 1.0;
    EXPECT_NEAR(out.objective, best, 1e-6) << vc.what << " status " << out.status;
    ASSERT_EQ(out.x.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_NEAR(out.x[i], a[i], 1e-3 * a[i]) << vc.what << " " << i;
  }
}

}  // namespace

namespace {

using namespace host::optserver;

// Minus the log likelihood of two variances of a Gaussian model in the units of the data:
// n_a (log v_a + S_a / v_a) + n_b (log v_b + S_b / v_b) with v_a = x0 + x1 (the variance of one
// set of observations, the sum of two components) and v_b = x1 (of the other), x >= 1e-8. The
// minimum is the closed form v_a = S_a, v_b = S_b. From the start (1, 1) the curvature falls by
// eight orders of magnitude on the way there, so a BFGS-updated matrix started from the
// differenced Hessian at the start misjudges it and the steps shrink long before the minimum:
// with FCONV at 1e-8 the double dogleg used to stop there and call it convergence.
constexpr double kSumTarget = 16567.7, kSecondTarget = 15098.5;
constexpr double kSumCount = 60.0, kSecondCount = 40.0;

double twoVariances(const double* x, double* g) {
  const double va = x[0] + x[1], vb = x[1];
  const double f = kSumCount * (std::log(va) + kSumTarget / va) +
                   kSecondCount * (std::log(vb) + kSecondTarget / vb);
  if (g != nullptr) {
    const double da = kSumCount * (1.0 / va - kSumTarget / (va * va));
    const double db = kSecondCount * (1.0 / vb - kSecondTarget / (vb * vb));
    g[0] = da;
    g[1] = da + db;
  }
  return f;
}

TEST(QorcedarTechniques, DoubleDoglegDoesNotTakeACrawlForConvergence) {
  Problem p;
  p.n = 2;
  p.objective = [](const double* x, double* f) {
    *f = twoVariances(x, nullptr);
    return 0;
  };
  p.gradient = [](const double* x, double* f, double* g) {
    *f = twoVariances(x, g);
    return 0;
  };
  p.lower.assign(2, 1e-8);
  p.upper.assign(2, std::numeric_limits<double>::infinity());
  Criteria c;
  c.relFunction = 1.053671212772351e-8;
  c.maxIterations = 200;
  const Outcome out = minimise(p, kTechDoubleDogleg, c, std::vector<double>{1.0, 1.0});
  ASSERT_GE(out.status, 0) << "iterations " << out.iterations;
  const double best = kSumCount * (std::log(kSumTarget) + 1.0) +
                      kSecondCount * (std::log(kSecondTarget) + 1.0);
  // FCONV allows the objective to stand 1e-8 of itself above its minimum, and the variances
  // that much off in the square root.
  EXPECT_NEAR(out.objective, best, 1e-6 * std::fabs(best));
  ASSERT_EQ(out.x.size(), size_t{2});
  EXPECT_NEAR(out.x[0] + out.x[1], kSumTarget, 1e-2 * kSumTarget);
  EXPECT_NEAR(out.x[1], kSecondTarget, 1e-2 * kSecondTarget);
}

}  // namespace
