// Cautious bounds (the likelihood procedure's) in every technique of the optimizer server: a
// start on a bound whose gradient points into the box leaves it; a minimum on a bound is reached
// and held there, also when the objective cannot be computed in a thin layer next to the bound
// (a likelihood defined only from a floor a little above its scale's bound); the reported active
// set agrees; a start matrix that understates the curvature toward a bound does not send the
// quasi-Newton search onto it where the objective is flat. Each minimum is in closed form (the
// comment at each problem).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/optimizer/minimisation_techniques.h"

namespace {

using namespace host::optserver;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHuge = 1.3407807929942596e154;  // what a likelihood kernel returns there

// f = (x - s)² + (y - 1)² + xy/2 with a floor: below `floor` in x the objective cannot be
// computed. With s = 2 its free minimum solves 2(x - 2) + y/2 = 0 and 2(y - 1) + x/2 = 0:
// x = 28/15, y = 8/15.
struct Quadratic {
  double shiftX = 2.0;  // the x of the free minimum moves with it
  double floor = -kInf;
  double operator()(const double* p, double* g) const {
    const double x = p[0], y = p[1];
    if (x < floor) return kHuge;
    if (g != nullptr) {
      g[0] = 2.0 * (x - shiftX) + 0.5 * y;
      g[1] = 2.0 * (y - 1.0) + 0.5 * x;
    }
    return (x - shiftX) * (x - shiftX) + (y - 1.0) * (y - 1.0) + 0.5 * x * y;
  }
};

Problem problemOf(const Quadratic& q, std::vector<double> lower, std::vector<double> upper) {
  Problem p;
  p.n = 2;
  p.objective = [q](const double* x, double* f) {
    *f = q(x, nullptr);
    return 0;
  };
  p.gradient = [q](const double* x, double* f, double* g) {
    *f = q(x, g);
    if (*f >= kHuge) g[0] = g[1] = 0.0;
    return 0;
  };
  p.lower = std::move(lower);
  p.upper = std::move(upper);
  p.cautiousBounds = true;  // as the likelihood procedure's server sets them
  return p;
}

struct Case {
  const char* what;
  Quadratic q;
  std::vector<double> lower, upper, start;
  double wantX, wantY;
  bool xOnBound;  // the minimum holds x on a bound
};

// Free minimum of the quadratic with shift 2: x = 28/15, y = 8/15. With shift -1 the free
// minimum has x < 0, so on x >= 1e-8 the minimum is at x = 1e-8 with y = 1 - x/4.
const double kFreeX = 28.0 / 15.0, kFreeY = 8.0 / 15.0;
const double kBound = 1.053671212772351e-08;  // the scale bound of the likelihood procedure
const double kFloor = 3.161013638317053e-08;  // where the frontier likelihood starts

const Case kCases[] = {
    // On the lower bound x = 0 the gradient in x is -4 + y/2 < 0: x must leave the bound.
    {"start on lower bound, gradient inside",
     {},
     {0.0, -kInf},
     {kInf, kInf},
     {0.0, 0.0},
     kFreeX,
     kFreeY,
     false},
    // On the upper bound y = 3 the gradient in y is 4 + x/2 > 0: y must leave it downward.
    {"start on upper bound, gradient inside",
     {},
     {-kInf, -kInf},
     {kInf, 3.0},
     {1.0, 3.0},
     kFreeX,
     kFreeY,
     false},
    // Both on their bounds, both gradients inside.
    {"start in a corner, gradients inside",
     {},
     {0.0, -kInf},
     {kInf, 3.0},
     {0.0, 3.0},
     kFreeX,
     kFreeY,
     false},
    // The start sits in the layer next to the bound where the objective is defined, gradient
    // inside.
    {"start by an uncomputable layer, gradient inside",
     {2.0, kFloor},
     {kBound, -kInf},
     {kInf, kInf},
     {2.0 * kFloor, 0.0},
     kFreeX,
     kFreeY,
     false},
    // The minimum lies on the bound, which the objective cannot be computed on: the search
    // ends at the layer's edge, x on its bound by the on-bound test, y at 1 - x/4.
    {"minimum on a bound beside an uncomputable layer",
     {-1.0, kFloor},
     {kBound, -kInf},
     {kInf, kInf},
     {0.5, 0.0},
     kBound,
     1.0,
     true},
    // The same minimum on an ordinary bound.
    {"minimum on a bound",
     {-1.0, -kInf},
     {kBound, -kInf},
     {kInf, kInf},
     {0.5, 0.0},
     kBound,
     1.0,
     true},
};

TEST(QorcedarBounds, EveryTechniqueLeavesABoundTheGradientPointsAwayFromAndHoldsOneItPushesOn) {
  const int32_t techniques[] = {kTechQuasiNewton,       kTechNewtonRaphson,      kTechNewtonRidge,
                                kTechTrustRegion,       kTechLevenbergMarquardt, kTechDoubleDogleg,
                                kTechConjugateGradient, kTechNelderMead};
  Criteria criteria;
  criteria.maxIterations = 500;
  criteria.maxFunctionCalls = 20000;
  criteria.absGradient = 1e-8;
  criteria.relGradient = 1e-15;  // the gradient test decides
  for (const int32_t t : techniques)
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(techniqueName(t)) + ": " + c.what);
      const Problem p = problemOf(c.q, c.lower, c.upper);
      const Outcome out = minimise(p, t, criteria, c.start);
      EXPECT_GE(out.status, 0);
      ASSERT_EQ(out.x.size(), 2u);
      const double tolerance = t == kTechNelderMead ? 1e-4 : 1e-6;
      // x on the bound: within the on-bound layer, never below where f is defined.
      if (c.xOnBound) {
        EXPECT_TRUE(onBound(out.x[0], c.lower[0])) << out.x[0];
        EXPECT_GE(out.x[0], c.q.floor);
      } else {
        EXPECT_NEAR(out.x[0], c.wantX, tolerance);
      }
      const double wantY = c.xOnBound ? 1.0 - out.x[0] / 4.0 : c.wantY;
      EXPECT_NEAR(out.x[1], wantY, tolerance);
      std::vector<double> g(2);
      double f = c.q(out.x.data(), g.data());
      EXPECT_NEAR(out.objective, f, 1e-12 * std::max(1.0, std::fabs(f)));
      // The gradient at the answer: 0 in every free direction.
      EXPECT_LE(maxProjectedGradient(p, out.x.data(), g.data()),
                t == kTechNelderMead ? 1e-3 : 1e-5);
      // The active set lists x on its bound exactly when the minimum holds it there.
      const ActiveSet set = activeSetAt(p, out.x.data(), g.data());
      EXPECT_EQ(set.boundIndex.size(), c.xOnBound ? 1u : 0u);
      if (c.xOnBound && set.boundIndex.size() == 1u) {
        EXPECT_EQ(set.boundIndex[0], 0);
        EXPECT_EQ(set.boundSide[0], -1);
        ASSERT_EQ(set.multipliers.size(), 1u);
        EXPECT_GT(set.multipliers[0], 0.0);  // the gradient pushes out of the box
      }
    }
}

// f = (y - 1)² + x⁴ - x³ on x >= 0: flat in x along the bound (df/dx = 0 at x = 0 for every y,
// and d²f/dx² = 0 there too), minimum -27/256 at (3/4, 1). A start matrix that understates the
// curvature in x (the outer product of the scores far from the optimum does so on a frontier)
// sends the first quasi-Newton step far past the bound; taken, it ends on the bound, where no
// multiplier test releases x and the search stops at (0, 1) with f = 0.
TEST(QorcedarBounds, AStepOntoABoundFromAMisleadingStartMatrixIsConfirmedFirst) {
  auto f = [](const double* p, double* g) {
    const double x = p[0], y = p[1];
    if (g != nullptr) {
      g[0] = 4 * x * x * x - 3 * x * x;
      g[1] = 2 * (y - 1);
    }
    return (y - 1) * (y - 1) + x * x * x * x - x * x * x;
  };
  Problem p;
  p.n = 2;
  p.objective = [f](const double* x, double* v) {
    *v = f(x, nullptr);
    return 0;
  };
  p.gradient = [f](const double* x, double* v, double* g) {
    *v = f(x, g);
    return 0;
  };
  p.outerProduct = [](const double*, double* packed) {  // 0.1 I, packed lower triangle
    packed[0] = 0.1;
    packed[1] = 0.0;
    packed[2] = 0.1;
    return 0;
  };
  p.lower = {0.0, -kInf};
  p.upper = {kInf, kInf};
  p.cautiousBounds = true;
  Criteria criteria;
  criteria.absGradient = 1e-9;
  criteria.relGradient = 1e-15;  // the gradient test decides
  const int32_t techniques[] = {kTechQuasiNewton,       kTechNewtonRaphson,      kTechNewtonRidge,
                                kTechTrustRegion,       kTechLevenbergMarquardt, kTechDoubleDogleg,
                                kTechConjugateGradient, kTechNelderMead};
  for (const int32_t t : techniques) {
    SCOPED_TRACE(techniqueName(t));
    const Outcome out = minimise(p, t, criteria, {1.5, 0.0});
    EXPECT_GE(out.status, 0);
    ASSERT_EQ(out.x.size(), 2u);
    const double tolerance = t == kTechNelderMead ? 1e-4 : 1e-6;
    EXPECT_NEAR(out.x[0], 0.75, tolerance);
    EXPECT_NEAR(out.x[1], 1.0, tolerance);
    EXPECT_NEAR(out.objective, -27.0 / 256.0, 1e-9);
  }
}

}  // namespace
