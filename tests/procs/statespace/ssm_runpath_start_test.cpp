// Starting values and natural bounds of the parameters the components create, on blocks the
// assembly numbers (cycle, factor covariance, VARMA) and on trend and irregular parameters.
// Every expected start and bound is one of the fixed constants of the rules, placed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "procs/statespace/estimation/parameter_vector.h"
#include "procs/statespace/estimation/parameter_start_values.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

constexpr double kPi = std::numbers::pi;
constexpr double kNone = kSspNoBound;
constexpr double kVarianceFloor = 1.053671212772351e-08;

// The parameter arrays over the model's element values (no PARMS parameters), then the starts.
struct Starts {
  std::vector<double> lower, upper, initial;
  std::vector<uint8_t> units;  // 9: not set
  void run(Model& m) {
    const auto p = static_cast<size_t>(m.c.model.elementParmCount);
    lower.assign(p, -kNone);
    upper.assign(p, kNone);
    initial.assign(p, 0.0);
    units.assign(p, 9);
    m.c.estimation.parmUnits = units.data();
    m.c.estimation.parmsParmCount = 0;
    m.c.estimation.componentParmCount = m.c.estimation.parmCount = m.c.model.elementParmCount;
    m.c.estimation.parmValue = m.values.data();
    m.c.estimation.parmLower = lower.data();
    m.c.estimation.parmUpper = upper.data();
    m.c.estimation.parmInitial = initial.data();
    sspStartingValues(m.c);
  }
};

struct Expected {
  double start, lower, upper;
};

void expectStarts(const Model& m, const Starts& s, const std::vector<Expected>& expected) {
  ASSERT_EQ(m.values.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(m.values[k], expected[k].start, 1e-15) << k;
    EXPECT_NEAR(s.initial[k], expected[k].start, 1e-15) << k;
    EXPECT_EQ(s.lower[k], expected[k].lower) << k;
    EXPECT_EQ(s.upper[k], expected[k].upper) << k;
  }
}

// A cycle with free damping and period: damping 0.9 in [1.05e-8, 0.9999]; period 10 above
// 2.00001, or above 1e-4 for a continuous-time cycle.
TEST(SspRunpathStarts, CycleDampingAndPeriod) {
  for (const int32_t continuous : {0, 1}) {
    Model m;
    SspStateDecl& d = addState(m, kSspStateCycle, 1, 2, 0);
    d.continuousTime = continuous;
    fixedCov(m, d.cov, kSspFormIdentity, {1.0});
    m.c.model.stateDim = 2;
    m.c.model.transNonzeroCount = 4;
    ASSERT_EQ(m.assemble(2), 0);
    Starts s;
    s.run(m);
    expectStarts(m, s, {{0.9, kVarianceFloor, 0.9999}, {10.0, continuous ? 1e-4 : 2.00001, kNone}});
  }
}

// A free full covariance estimated as a factor of rank 2 (elements (0,0), (1,0), (1,1)): the
// diagonal of the factor starts at 1 above 2e-6, the off-diagonal element keeps 0 unbounded; a
// free diagonal initial covariance takes the variance rule.
TEST(SspRunpathStarts, FactorAndDiagonalCovariances) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateGeneral, 2, 2, 0);
  d.cov.form = kSspFormFull;
  d.cov.asFactor = 1;
  d.cov.elementCount = d.cov.freeElements = 3;
  d.cov.rank = 2;
  d.cov1.form = kSspFormDiagonal;
  d.cov1.elementCount = d.cov1.freeElements = 2;
  d.cov1.order = 2;
  m.c.model.stateDim = 2;
  ASSERT_EQ(m.assemble(5), 0);
  Starts s;
  s.run(m);
  expectStarts(m, s,
               {{1.0, 2e-6, kNone},
                {0.0, -kNone, kNone},
                {1.0, 2e-6, kNone},
                {1.0, kVarianceFloor, kNone},
                {1.0, kVarianceFloor, kNone}});
  // The factor's entries carry the data's unit, the variances its square: the estimation scales
  // them with the data.
  EXPECT_EQ(s.units, (std::vector<uint8_t>{1, 1, 1, 2, 2}));
}

// VARMA(1,1) of three series, both matrices full and estimated (shape 5): per side three
// factors, then three angles of U and three of V (reflections of 1 and 2 angles). MA factors
// 0.5, 0.9, 0.1 (the last of a block with both sides) and angles 0.9 pi, 0.45 pi, 0.9 pi; the AR
// side would start the same (angles 1.1 pi, 0.55 pi, 1.1 pi), so its factors are halved where
// they meet the MA ones: 0.25, 0.45 and, the last, 0. Every factor lies in [-0.9999, 0.9999].
TEST(SspRunpathStarts, VarmaWithTwoFullSides) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateVarma, 3, 6, 0);
  SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
  v->p = v->q = 1;
  v->subKind = 5;
  d.varma = v;
  fixedCov(m, d.cov, kSspFormDiagonal, {1.0, 1.0, 1.0});
  m.c.model.stateDim = 6;
  m.c.model.transNonzeroCount = 12;
  ASSERT_EQ(m.assemble(18), 0);
  Starts s;
  s.run(m);
  std::vector<Expected> expected;
  const auto side = [&](double f0, double f1, double f2, double half, double whole) {
    expected.push_back({f0, -0.9999, 0.9999});
    expected.push_back({f1, -0.9999, 0.9999});
    expected.push_back({f2, -0.9999, 0.9999});
    for (int32_t matrix = 0; matrix < 2; ++matrix) {
      // The angles' intervals widened by their length on either side ([0, 2 pi] and [0, pi]
      // are no walls: the coefficients are periodic in them).
      expected.push_back({whole * kPi, -2 * kPi, 4 * kPi});
      expected.push_back({half * kPi, -kPi, 2 * kPi});
      expected.push_back({whole * kPi, -2 * kPi, 4 * kPi});
    }
  };
  side(0.25, 0.45, 0.0, 0.55, 1.1);
  side(0.5, 0.9, 0.1, 0.45, 0.9);
  expectStarts(m, s, expected);
}

// Diagonal sides: a lone diagonal AR side starts at 0.1; with a full MA side (shape 6) the
// diagonal AR side starts at 0.8; all within (-0.9999, 0.9999).
TEST(SspRunpathStarts, VarmaDiagonalSides) {
  {
    Model m;
    SspStateDecl& d = addState(m, kSspStateVarma, 2, 2, 0);
    SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
    v->p = 1;
    v->arDiagonal = 1;
    v->subKind = 2;
    d.varma = v;
    fixedCov(m, d.cov, kSspFormDiagonal, {1.0, 1.0});
    m.c.model.stateDim = 2;
    m.c.model.transNonzeroCount = 2;
    ASSERT_EQ(m.assemble(2), 0);
    Starts s;
    s.run(m);
    expectStarts(m, s, {{0.1, -0.9999, 0.9999}, {0.1, -0.9999, 0.9999}});
  }
}

// Trend and irregular parameters by their role: variances the variance rule; the damping of a
// damped local linear trend 0.5 in [1e-5, 0.9999]; a decay rate -1 below -1e-4; a growth rate
// 0.005 above 1e-4; ARMA coefficients within (-0.999, 0.999) from 0.
TEST(SspRunpathStarts, TrendAndIrregularRoles) {
  Model m;
  for (const int32_t kind :
       {kSspTrendDampedLocalLinear, kSspTrendDecay, kSspTrendGrowthOu, kSspTrendArma})
    m.trends.emplace_back().kind = kind;
  m.irregs.emplace_back();
  m.bind(7);
  const struct {
    int32_t owner, index, role;
  } parms[] = {{kSspOwnerTrend, 0, kSspRoleTrendVariance},
               {kSspOwnerTrend, 0, kSspRoleTrendSlopeVariance},
               {kSspOwnerTrend, 0, kSspRoleTrendDamping},
               {kSspOwnerTrend, 1, kSspRoleTrendDamping},
               {kSspOwnerTrend, 2, kSspRoleTrendDamping},
               {kSspOwnerTrend, 3, kSspRoleTrendArma},
               {kSspOwnerIrreg, 0, 0}};
  for (int32_t k = 0; k < 7; ++k) {
    m.parms[static_cast<size_t>(k)].slot = k;
    m.parms[static_cast<size_t>(k)].ownerKind = parms[k].owner;
    m.parms[static_cast<size_t>(k)].ownerIndex = parms[k].index;
    m.parms[static_cast<size_t>(k)].role = parms[k].role;
  }
  Starts s;
  s.run(m);
  expectStarts(m, s,
               {{1.0, kVarianceFloor, kNone},
                {1.0, kVarianceFloor, kNone},
                {0.5, 1e-5, 0.9999},
                {-1.0, -kNone, -1e-4},
                {0.005, 1e-4, kNone},
                {0.0, -0.999, 0.999},
                {1.0, kVarianceFloor, kNone}});
  EXPECT_EQ(s.units, (std::vector<uint8_t>{2, 2, 9, 9, 9, 9, 2}));
}

}  // namespace
}  // namespace ssm_matrices_test
