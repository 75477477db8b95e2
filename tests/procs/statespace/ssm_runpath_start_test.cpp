// Starting values and natural bounds of the parameters the components create, on blocks the
// assembly numbers (cycle, factor covariance, VARMA) and on trend and irregular parameters.
// Every expected start and bound is one of the fixed constants of the rules, placed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "procs/statespace/estimation/parameter_vector.h"
#include "procs/statespace/estimation/parameter_start_values.h"
#include "runtime/missing.h"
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

// Element parameters placed by hand, parameter k in slot k: owner kind and index, role, row and
// column, as the assembly records them; every value starts at -5 (not set by the rules).
struct Placed {
  int32_t owner, index, role, row = 0, column = 0;
};
void place(Model& m, const std::vector<Placed>& placed) {
  m.bind(static_cast<int32_t>(placed.size()));
  for (size_t k = 0; k < placed.size(); ++k) {
    SspElementParm& e = m.parms[k];
    e.slot = static_cast<int32_t>(k);
    e.ownerKind = placed[k].owner;
    e.ownerIndex = placed[k].index;
    e.role = placed[k].role;
    e.row = placed[k].row;
    e.column = placed[k].column;
  }
  m.values.assign(placed.size(), -5.0);
}

// A free covariance of `n` elements from slot `first` of the element values.
void freeCov(Model& m, SspCovarianceSpec& cov, int32_t form, int32_t first, int32_t n) {
  cov.form = form;
  cov.elementCount = cov.freeElements = n;
  cov.firstElementParameter = first;
  cov.values = m.values.data() + first;
}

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

// PARMS parameters: a value the program gives is the start whatever the bounds; a missing one
// starts from the bounds [0, 10] at 5, written back to its program symbol and into the saved copy
// every BY group starts from.
TEST(SspRunpathStarts, NamedParametersFromTheirProgramVariables) {
  Model m;
  m.bind(0);
  HostProgramSymbol* a = m.symbol("a", 42.0);
  HostProgramSymbol* b = m.symbol("b", kRtMissing);
  m.c.decls.parmSymbols = m.list({a, b});
  std::vector<double> values(2, -5.0), lower{0, 0}, upper{10, 10}, initial(2, 0.0);
  m.c.estimation.parmsParmCount = m.c.estimation.parmCount = 2;
  m.c.estimation.parmValue = values.data();
  m.c.estimation.parmLower = lower.data();
  m.c.estimation.parmUpper = upper.data();
  m.c.estimation.parmInitial = initial.data();
  sspStartingValues(m.c);
  EXPECT_EQ(values[0], 42.0);
  EXPECT_EQ(values[1], 5.0);
  EXPECT_EQ(*b->value, 5.0);
  EXPECT_EQ(initial[1], 5.0);
  std::free(m.c.decls.parmSymbols.items);
}

// A continuous-time cycle (damping, period, the variance of its identity covariance), a damped
// local linear trend (level and slope variances, damping) and an irregular's variance.
TEST(SspRunpathStarts, BuiltinDefaultsByOwner) {
  Model m;
  SspStateDecl& cycle = addState(m, kSspStateCycle, 1, 2, 0);
  cycle.continuousTime = 1;
  cycle.rhoElementParameter = 0;
  cycle.periodElementParameter = 1;
  addTrend(m, kSspTrendDampedLocalLinear, 2, 2);
  m.irregs.emplace_back().used = 1;
  place(m, {{kSspOwnerState, 0, kSspRoleTransition},
            {kSspOwnerState, 0, kSspRoleTransition},
            {kSspOwnerState, 0, kSspRoleDisturbanceCov},
            {kSspOwnerTrend, 0, kSspRoleTrendVariance},
            {kSspOwnerTrend, 0, kSspRoleTrendSlopeVariance},
            {kSspOwnerTrend, 0, kSspRoleTrendDamping},
            {kSspOwnerIrreg, 0, 0}});
  freeCov(m, m.states[0].cov, kSspFormIdentity, 2, 1);
  Starts s;
  s.run(m);
  // The variances carry the square of the data's unit (the estimation scales them with it); the
  // dampings and the period none.
  EXPECT_EQ(s.units, (std::vector<uint8_t>{9, 9, 2, 2, 2, 9, 2}));
  EXPECT_EQ(m.values[0], 0.9);
  EXPECT_EQ(s.upper[0], 0.9999);
  EXPECT_EQ(m.values[1], 10.0);
  EXPECT_EQ(s.lower[1], 0.0001);  // a continuous-time cycle's period may go below two
  EXPECT_EQ(m.values[2], 1.0);
  EXPECT_EQ(s.lower[2], kVarianceFloor);
  EXPECT_EQ(m.values[3], 1.0);
  EXPECT_EQ(m.values[4], 1.0);
  EXPECT_EQ(m.values[5], 0.5);
  EXPECT_EQ(s.lower[5], 1e-05);
  EXPECT_EQ(s.upper[5], 0.9999);
  EXPECT_EQ(m.values[6], 1.0);
  EXPECT_EQ(s.lower[6], kVarianceFloor);
  EXPECT_EQ(s.initial, m.values);
}

// A full covariance estimated as a factor of rank 2 over three states, rows of 1, 2 and 2
// entries: only the diagonal entries (0,0) and (1,1) start at 1 above 2e-6; every entry carries
// the data's unit.
TEST(SspRunpathStarts, FullCovarianceDiagonalOnly) {
  Model m;
  addState(m, kSspStateGeneral, 1, 3, 0);
  const int32_t rows[] = {0, 1, 1, 2, 2}, columns[] = {0, 0, 1, 0, 1};
  std::vector<Placed> placed;
  for (int32_t k = 0; k < 5; ++k)
    placed.push_back({kSspOwnerState, 0, kSspRoleDisturbanceCov, rows[k], columns[k]});
  place(m, placed);
  freeCov(m, m.states[0].cov, kSspFormFull, 0, 5);
  m.states[0].cov.rank = 2;
  Starts s;
  s.run(m);
  EXPECT_EQ(m.values, (std::vector<double>{1.0, -5.0, 1.0, -5.0, -5.0}));
  EXPECT_EQ(s.units, std::vector<uint8_t>(5, 1));
  EXPECT_EQ(s.lower[0], 2e-6);
  EXPECT_EQ(s.lower[2], 2e-6);
  EXPECT_EQ(s.lower[1], -kNone);
}

// A VARMA block of n series and sub-kind `type`, its AR coefficients then its moving-average
// ones placed by column (a full side: n factors, then two sets of n(n-1)/2 angles).
void placeVarma(Model& m, int32_t type, int32_t n, int32_t ar, int32_t ma) {
  SspStateDecl& d = addState(m, kSspStateVarma, n, type >= 3 ? 2 * n : n, 0);
  SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
  v->subKind = type;
  d.varma = v;
  std::vector<Placed> placed;
  for (int32_t e = 0; e < ar; ++e) placed.push_back({kSspOwnerState, 0, kSspRoleVarmaAr, 0, e});
  for (int32_t e = 0; e < ma; ++e) placed.push_back({kSspOwnerState, 0, kSspRoleVarmaMa, 0, e});
  place(m, placed);
}

// A full AR side of three series alone (sub-kind 1): moduli 0.5, 0.9, 0.7, then two sets of
// angles, reflection 1 with one angle (the whole circle), reflection 2 with two.
TEST(SspRunpathStarts, FullArOfThreeSeries) {
  Model m;
  placeVarma(m, 1, 3, 9, 0);
  Starts s;
  s.run(m);
  const double lastAngle = 1.1 * kPi, innerAngle = 0.55 * kPi;
  const std::vector<double> expected = {0.5, 0.9, 0.7, lastAngle, innerAngle, lastAngle,
                                        lastAngle, innerAngle, lastAngle};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(m.values[i], expected[i], 1e-15) << i;
  // Every factor within (-1, 1): with a lower bound of 0 a search that shrinks the matrix on its
  // way to the opposite sign stops at the zero matrix.
  EXPECT_EQ(s.lower[0], -0.9999);
  EXPECT_EQ(s.lower[1], -0.9999);
  EXPECT_EQ(s.lower[2], -0.9999);
  // The angles' intervals [0, 2 pi] (the last of a reflection) and [0, pi], widened by their
  // length on either side: the coefficients are periodic in the angles.
  EXPECT_EQ(s.lower[3], -2 * kPi);
  EXPECT_EQ(s.upper[3], 4 * kPi);
  EXPECT_EQ(s.lower[4], -kPi);
  EXPECT_EQ(s.upper[4], 2 * kPi);
}

// Two series with full AR and moving-average sides (sub-kind 5): the AR moduli 0.5, 0.1 equal
// the moving-average ones, so the first is halved and the last set to 0; with diagonal sides
// (sub-kind 8) the AR side starts at 0.8 and the moving-average side at 0.15.
TEST(SspRunpathStarts, ArmaStartsAreMovedOffTheMovingAverageStarts) {
  Model m;
  placeVarma(m, 5, 2, 4, 4);
  Starts s;
  s.run(m);
  EXPECT_EQ(m.values[0], 0.25);
  EXPECT_EQ(m.values[1], 0.0);
  EXPECT_NEAR(m.values[2], 1.1 * kPi, 1e-15);
  EXPECT_EQ(m.values[4], 0.5);
  EXPECT_EQ(m.values[5], 0.1);
  EXPECT_NEAR(m.values[6], 0.9 * kPi, 1e-15);
  Model d;
  placeVarma(d, 8, 2, 2, 2);
  Starts t;
  t.run(d);
  EXPECT_EQ(d.values, (std::vector<double>{0.8, 0.8, 0.15, 0.15}));
  EXPECT_EQ(t.lower[0], -0.9999);
}

// An ARIMA-type trend after one PARMS parameter (given 0): its variance (parameter 1) starts at
// 1 with the variance floor, its two AR partial autocorrelations (parameters 2 and 3) keep their
// values within (-0.999, 0.999), and the irregular's variance follows.
TEST(SspRunpathStarts, ArimaTrendVarianceAndCoefficients) {
  Model m;
  addTrend(m, kSspTrendArma, 2, 0);
  m.irregs.emplace_back().used = 1;
  place(m, {{kSspOwnerTrend, 0, kSspRoleTrendVariance},
            {kSspOwnerTrend, 0, kSspRoleTrendArma},
            {kSspOwnerTrend, 0, kSspRoleTrendArma},
            {kSspOwnerIrreg, 0, 0}});
  m.c.decls.parmSymbols = m.list({m.symbol("a", 0.0)});
  std::vector<double> values = {0.0, -5.0, 0.25, -0.5, -5.0};
  std::vector<double> lower(5, -kNone), upper(5, kNone), initial(5, 0.0);
  m.c.estimation.parmsParmCount = 1;
  m.c.estimation.componentParmCount = 4;
  m.c.estimation.parmCount = 5;
  m.c.estimation.parmValue = values.data();
  m.c.estimation.parmLower = lower.data();
  m.c.estimation.parmUpper = upper.data();
  m.c.estimation.parmInitial = initial.data();
  m.c.model.elementValues = values.data() + 1;
  sspStartingValues(m.c);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(values[1], 1.0);
  EXPECT_EQ(lower[1], kVarianceFloor);
  EXPECT_EQ(values[2], 0.25);
  EXPECT_EQ(values[3], -0.5);
  for (int32_t j : {2, 3}) {
    EXPECT_EQ(lower[j], -0.999) << j;
    EXPECT_EQ(upper[j], 0.999) << j;
  }
  EXPECT_EQ(values[4], 1.0);  // the irregular
  std::free(m.c.decls.parmSymbols.items);
}

}  // namespace
}  // namespace ssm_matrices_test
