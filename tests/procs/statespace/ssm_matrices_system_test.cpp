// System matrices of small models assembled from declaration records set up as the layout
// leaves them. Every expected matrix is written out by hand in the comment above its test (or
// computed in scripts named there); none is copied from the assembly's own output.
#include <cmath>
#include <numbers>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

// Local level: TREND RW with variance 1.5 and an IRREG with a free variance (not in the state).
//   T = [1], Q = [1.5], P0 = [1], diffuse loading [1]; one element parameter, the irregular's.
// The pair lists reproduce T P T' = [p] for P = [p].
TEST(SspMatricesSystem, LocalLevel) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendRandomWalk, 1, 1);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({1.5});
  SspIrregDecl& irreg = m.irregs.emplace_back();
  irreg.used = 1;
  sizes(m, 1, 1, 1);
  ASSERT_EQ(m.assemble(1), 0);
  expectNear(m.T(), {{1.0}});
  expectNear(m.Q(), {{1.5}});
  expectNear(m.P0(), {{1.0}});
  expectNear(m.loading(), {{1.0}});
  EXPECT_EQ(m.parms[0].ownerKind, kSspOwnerIrreg);
  EXPECT_EQ(m.parms[0].parmClass, 0);
  EXPECT_EQ(m.c.model.hasIrregParm, 1);
  EXPECT_EQ(m.irregs[0].varianceValue, &m.values[0]);
  EXPECT_EQ(m.trends[0].firstStateIndex, 0);
}

// Local linear trend (TREND LL, variance 1, slope variance 0.25):
//   T = [1 1; 0 1], Q = diag(1, 0.25), P0 = I, loading = I.
// With P = [2 0.5; 0.5 1]: T P T' = [4 1.5; 1.5 1] and T' P T = [2 2.5; 2.5 4] (by hand), which
// the two pair lists must give.
TEST(SspMatricesSystem, LocalLinearTrendWithPairLists) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendLocalLinear, 2, 2);
  t.varianceFixed = t.slopeVarianceFixed = 1;
  t.varianceValue = m.numbers({1.0});
  t.slopeVarianceValue = m.numbers({0.25});
  sizes(m, 2, 2, 3);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{1, 1}, {0, 1}});
  expectNear(m.sparse(m.c.model.transitionTransposed), {{1, 0}, {1, 1}});
  expectNear(m.Q(), {{1, 0}, {0, 0.25}});
  expectNear(m.P0(), {{1, 0}, {0, 1}});
  expectNear(m.loading(), {{1, 0}, {0, 1}});
  ASSERT_GT(m.c.model.pairTotal, 0);
  const double P[] = {2.0, 0.5, 1.0};
  double out[3] = {};
  ssnPackedAddPairs(out, P, 2, m.c.model.transitionPairs, m.c.model.transitionPairCount, 0);
  EXPECT_DOUBLE_EQ(out[0], 4.0);
  EXPECT_DOUBLE_EQ(out[1], 1.5);
  EXPECT_DOUBLE_EQ(out[2], 1.0);
  ssnPackedAddPairs(out, P, 2, m.c.model.transposedPairs, m.c.model.transposedPairCount, 0);
  EXPECT_DOUBLE_EQ(out[0], 2.0);
  EXPECT_DOUBLE_EQ(out[1], 2.5);
  EXPECT_DOUBLE_EQ(out[2], 4.0);
}

// STATE TYPE=LL with one series, COV 0.8 and SLOPECOV 0.1 (scalar forms):
//   T = [1 1; 0 1], Q = diag(0.8, 0.1); the block is the only one and wholly diffuse, so the
//   diffuse check puts 1 on both P0 diagonal elements.
TEST(SspMatricesSystem, LocalLinearStateBlock) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateLocalLinear, 1, 2, 2);
  fixedCov(m, d.cov, kSspFormIdentity, {0.8});
  fixedCov(m, d.slopeCov, kSspFormIdentity, {0.1});
  sizes(m, 2, 2, 3);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{1, 1}, {0, 1}});
  expectNear(m.Q(), {{0.8, 0}, {0, 0.1}});
  expectNear(m.P0(), {{1, 0}, {0, 1}});
  expectNear(m.loading(), {{1, 0}, {0, 1}});
}

// Trigonometric season of length 4 with harmonics 1 and 2 (COV 0.5): harmonic 1 has
// lambda = pi/2, cos 0, sin 1; harmonic 2 = s/2 is one element with -1:
//   T = [0 1 0; -1 0 0; 0 0 -1], Q = 0.5 I.
TEST(SspMatricesSystem, TrigonometricSeason) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateSeason, 1, 3, 3);
  d.seasonLength = 4;
  d.harmonicCount = 2;
  d.harmonics = m.ints({1, 2});
  fixedCov(m, d.cov, kSspFormIdentity, {0.5});
  sizes(m, 3, 3, 5);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, 1e-15);
  expectNear(m.Q(), {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}});
}

// Season of length 12 with all six harmonics and two series: width 11 x 2 = 22; every 2 x 2
// diagonal block of Q is the full COV [2 0.5; 0.5 1], nothing off those blocks; harmonic 1 rows
// hold cos(pi/6) and sin(pi/6) at (0, 0) and (0, 2); the harmonic 6 rows hold -1.
TEST(SspMatricesSystem, TwelveSeasonWithFullCovariance) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateSeason, 2, 22, 22);
  d.seasonLength = 12;
  d.harmonicCount = 6;
  d.harmonics = m.ints({1, 2, 3, 4, 5, 6});
  fixedCov(m, d.cov, kSspFormFull, {2.0, 0.5, 0.5, 1.0});
  sizes(m, 22, 22, 5 * 8 + 2);
  ASSERT_EQ(m.assemble(0), 0);
  const Dense Q = m.Q();
  for (int32_t i = 0; i < 22; ++i)
    for (int32_t j = 0; j < 22; ++j) {
      double expected = 0.0;
      if (i / 2 == j / 2) expected = i == j ? (i % 2 == 0 ? 2.0 : 1.0) : 0.5;
      EXPECT_DOUBLE_EQ(Q[i][j], expected) << i << "," << j;
    }
  const Dense T = m.T();
  EXPECT_NEAR(T[0][0], std::sqrt(3.0) / 2, 1e-15);
  EXPECT_NEAR(T[0][2], 0.5, 1e-15);
  EXPECT_NEAR(T[2][0], -0.5, 1e-15);
  EXPECT_DOUBLE_EQ(T[20][20], -1.0);
  EXPECT_DOUBLE_EQ(T[21][21], -1.0);
}

// Cycles. Block 1: damping 0.5, period 8, COV 2:
//   T = 0.5 [cos(pi/4) sin(pi/4); -sin(pi/4) cos(pi/4)] = [0.353553 0.353553; -0.353553 0.353553]
//   Q = 2 I, P0 = 2 / (1 - 0.25) I = 8/3 I.
// Block 2: damping and period from symbols holding a missing value and 0: they start at 0.9 and
// at 3 x 1 + 10 = 13 (second STATE declaration). Block 3: neither given: an element parameter
// each (damping class 2, period class 1), placeholder rows [1 0; 0 1].
TEST(SspMatricesSystem, Cycles) {
  Model m;
  SspStateDecl& first = addState(m, kSspStateCycle, 1, 2, 0);
  first.rhoFixed = first.periodFixed = 1;
  first.rhoValue = m.numbers({0.5});
  first.periodValue = m.numbers({8.0});
  fixedCov(m, first.cov, kSspFormIdentity, {2.0});
  SspStateDecl& second = addState(m, kSspStateCycle, 1, 2, 0);
  second.rhoSymbol = m.symbol("rho", kRtMissing);
  second.periodSymbol = m.symbol("period", 0.0);
  addState(m, kSspStateCycle, 1, 2, 0);
  sizes(m, 6, 0, 12);
  ASSERT_EQ(m.assemble(2), 0);
  const double c = 0.5 * std::cos(std::numbers::pi / 4);
  const Dense T = m.T();
  expectNear({T[0], T[1]}, {{c, c, 0, 0, 0, 0}, {-c, c, 0, 0, 0, 0}}, 1e-15);
  expectNear({T[4], T[5]}, {{0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}});
  const Dense Q = m.Q(), P0 = m.P0();
  EXPECT_DOUBLE_EQ(Q[0][0], 2.0);
  EXPECT_DOUBLE_EQ(Q[1][1], 2.0);
  EXPECT_NEAR(P0[0][0], 8.0 / 3.0, 1e-15);
  EXPECT_NEAR(P0[1][1], 8.0 / 3.0, 1e-15);
  EXPECT_DOUBLE_EQ(*m.states[1].rhoValue, 0.9);
  EXPECT_DOUBLE_EQ(*m.states[1].periodValue, 13.0);
  EXPECT_EQ(m.states[2].rhoElementParameter, 0);
  EXPECT_EQ(m.states[2].periodElementParameter, 1);
  EXPECT_EQ(m.parms[0].parmClass, 2);
  EXPECT_EQ(m.parms[1].parmClass, 1);
  EXPECT_EQ(m.parms[0].row, 4);
  EXPECT_EQ(m.states[0].rhoElementParameter, -1);
}

// A damping fixed at exactly 1 gives no P0 block.
TEST(SspMatricesSystem, UndampedCycleHasNoInitialBlock) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateCycle, 1, 2, 2);
  d.rhoFixed = d.periodFixed = 1;
  d.rhoValue = m.numbers({1.0});
  d.periodValue = m.numbers({12.0});
  fixedCov(m, d.cov, kSspFormIdentity, {2.0});
  sizes(m, 2, 2, 4);
  m.c.model.unitInitialCov = 0;
  m.irregs.emplace_back();  // not simple: no diffuse check
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.P0(), {{0, 0}, {0, 0}});
}

SspLagPolynomial polynomial(Model& m, std::vector<int32_t> lags, std::vector<double> values) {
  return {static_cast<int32_t>(lags.size()), m.ints(std::move(lags)), m.numbers(std::move(values))};
}

// ARMA(1,1) trend x_t = 0.5 x_(t-1) + e_t - 0.4 e_(t-1), variance 1.5 (AR polynomial
// 1 - 0.5B, MA polynomial 1 - 0.4B). State (x_t, x_(t+1|t)): T = [0 1; 0 0.5]; the disturbance
// loads (psi_0, psi_1) = (1, 0.5 - 0.4 = 0.1), so Q = 1.5 [1 0.1; 0.1 0.01]. Stationary P0 by
// the closed form: gamma_0 = s2 (1 + 2 phi theta + theta^2) / (1 - phi^2) = 1.5 x 0.76 / 0.75
// = 1.52; Cov(x_t, x_(t+1|t)) = phi gamma_0 + theta s2 = 0.76 - 0.6 = 0.16;
// Var(x_(t+1|t)) = phi^2 gamma_0 + 2 phi theta s2 + theta^2 s2 = 0.38 - 0.6 + 0.24 = 0.02
// (scipy.linalg.solve_discrete_lyapunov(T, Q) agrees).
TEST(SspMatricesSystem, ArmaTrendStationaryStart) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendArma, 2, 0);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({1.5});
  SspTrendArmaTerm* term = m.arena.make<SspTrendArmaTerm>();
  term->p = term->q = 1;
  term->seasonLength = 1;
  term->stateSpan = 2;
  term->arPolynomialCount = term->maPolynomialCount = 1;
  SspLagPolynomial* polys = m.arena.make<SspLagPolynomial>(2);
  polys[0] = polynomial(m, {1}, {0.5});
  polys[1] = polynomial(m, {1}, {0.4});
  term->arPolynomials = &polys[0];
  term->maPolynomials = &polys[1];
  t.armaTerms = term;
  sizes(m, 2, 0, 6);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{0, 1}, {0, 0.5}});
  expectNear(m.Q(), {{1.5, 0.15}, {0.15, 0.015}}, 1e-14);
  expectNear(m.P0(), {{1.52, 0.16}, {0.16, 0.02}}, 1e-14);
}

// An AR(1) term with one difference kept apart (phi 0.6, variance 2): u_t = 0.6 u_(t-1) + e_t
// and z_t = u_t + z_(t-1). State (u_t, z_t): T = [0.6 0; 0.6 1] (z_(t+1) = 0.6 u_t + e + z_t),
// Q = 2 [1 1; 1 1], P0 = [2 / (1 - 0.36) 0; 0 0]; the level z is the diffuse element.
TEST(SspMatricesSystem, DifferencedArmaTermKeepsItsLevelApart) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendArma, 2, 1);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({2.0});
  SspTrendArmaTerm* term = m.arena.make<SspTrendArmaTerm>();
  term->p = term->d = 1;
  term->seasonLength = 1;
  term->differencedNotDiffuse = 1;
  term->stateSpan = 2;
  term->arPolynomialCount = 1;
  SspLagPolynomial* ar = m.arena.make<SspLagPolynomial>();
  *ar = polynomial(m, {1}, {0.6});
  term->arPolynomials = ar;
  t.armaTerms = term;
  sizes(m, 2, 1, 6);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{0.6, 0}, {0.6, 1}});
  expectNear(m.Q(), {{2, 2}, {2, 2}});
  expectNear(m.P0(), {{2.0 / 0.64, 0}, {0, 1.0}}, 1e-14);  // 1.0: the diffuse check
  expectNear(m.loading(), {{0}, {1}});
}

// VARMA(1,1) with two series, AR and MA matrices estimated (sub-kind 5), COV diag(1, 2):
// rows 0-1 shift the second part (T[0][2] = T[1][3] = 1), rows 2-3 hold the AR block over
// columns 2-3 (placeholders 0); four AR parameters (class 2, role 4) and four MA parameters
// (class 0, role 5), all with row b + 2 = 2; Q = diag(1, 2, 0, 0).
TEST(SspMatricesSystem, VarmaOneOneBlock) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateVarma, 2, 4, 0);
  SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
  v->p = v->q = 1;
  v->subKind = 5;
  d.varma = v;
  fixedCov(m, d.cov, kSspFormDiagonal, {1.0, 2.0});
  sizes(m, 4, 0, 6);
  ASSERT_EQ(m.assemble(8), 0);
  const Dense T = m.T();
  expectNear(T, {{0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(m.c.model.transition->rowTable[2].count, 2);
  EXPECT_EQ(m.c.model.transition->rowTable[3].count, 2);
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(m.parms[k].parmClass, k < 4 ? 2 : 0) << k;
    EXPECT_EQ(m.parms[k].role, k < 4 ? kSspRoleVarmaAr : kSspRoleVarmaMa) << k;
    EXPECT_EQ(m.parms[k].row, 2) << k;
    EXPECT_EQ(m.parms[k].slot, k);
  }
  expectNear(m.Q(), {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
}

// The same block with the AR matrix given [0.5 0.1; 0.2 0.3] and MA estimated: rows 2-3 hold
// it over columns 2-3 and only the four MA parameters are created.
TEST(SspMatricesSystem, VarmaGivenAutoregressiveMatrix) {
  Model m;
  SspStateDecl& d = addState(m, kSspStateVarma, 2, 4, 0);
  SspVarmaSpec* v = m.arena.make<SspVarmaSpec>();
  v->p = v->q = 1;
  v->subKind = 5;
  v->arValuesGiven = 1;
  v->arValues = m.numbers({0.5, 0.1, 0.2, 0.3});
  d.varma = v;
  sizes(m, 4, 0, 6);
  ASSERT_EQ(m.assemble(4), 0);
  expectNear(m.T(), {{0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0.5, 0.1}, {0, 0, 0.2, 0.3}});
  EXPECT_EQ(m.parms[0].role, kSspRoleVarmaMa);
}

// A response with DEPLAG lags 1, 2, 3 of itself (coefficients 0.5, 0.3, 0.2) over a TREND RW
// (o = 1). Lag states 1..3:
//   T = [1 0 0 0; 0 0.5 0.3 0.2; 0 1 0 0; 0 0 1 0] (row 1: base column 0 with 0, then the lag
//   terms; rows 2 and 3 shift). At the first time point lag state 1 is the first observation
//   (diffuse, lag column 1) and lag states 2 and 3 lie before the sample: they start at 0 with
//   no variance, and lag columns 2 and 3 carry the equation's two pre-sample terms instead
//   (written per time point). P0 = diag(1, 1, 0, 0), diffuse loading: trend column 0, column 1.
// Estimated coefficients instead: three element parameters (class 1, DEPLAG, row 1, columns 1-3).
struct DeplagCase {
  bool estimated;
};
class SspMatricesDeplag : public ::testing::TestWithParam<DeplagCase> {};

TEST_P(SspMatricesDeplag, ResponseLagStates) {
  const bool estimated = GetParam().estimated;
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendRandomWalk, 1, 1);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({1.0});
  m.models.emplace_back();
  SspDeplagIndex x{};
  x.n = 1;
  x.takesPart = m.ints({1});
  x.firstLagState = m.ints({1});
  x.largestLagUsed = m.ints({3});
  x.lagCount = m.ints({3});
  x.largestLag = m.ints({3});
  x.valuesGiven = m.ints({estimated ? 0 : 1});
  x.estimated = m.ints({estimated ? 1 : 0});
  x.estimatedCount = m.ints({estimated ? 3 : 0});
  x.firstElementParameter = m.ints({-1});
  int32_t* lagStates = m.ints({1, 2, 3});
  x.lagStateIndices = &lagStates;
  double* coefficients = m.numbers({0.5, 0.3, 0.2});
  x.coefficientValues = &coefficients;
  m.c.decls.deplagIndex = &x;
  m.c.decls.deplagIndexedCount = 1;
  m.c.model.baseStateDim = 1;
  m.c.model.loadedAugCount = 2;  // the two pre-sample terms
  sizes(m, 4, 4, 1 + 4 + 2);
  ASSERT_EQ(m.assemble(estimated ? 3 : 0), 0);
  const double a = estimated ? 0.0 : 0.5, b = estimated ? 0.0 : 0.3, c = estimated ? 0.0 : 0.2;
  expectNear(m.T(), {{1, 0, 0, 0}, {0, a, b, c}, {0, 1, 0, 0}, {0, 0, 1, 0}});
  EXPECT_EQ(m.c.model.transition->rowTable[1].count, 4);
  expectNear(m.P0(), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  expectNear(m.loading(), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(m.models[0].firstAugColumn, 1);
  EXPECT_EQ(m.models[0].columnAfterLagStates, 4);
  if (estimated) {
    EXPECT_EQ(x.firstElementParameter[0], 0);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(m.parms[k].ownerKind, kSspOwnerDeplag);
      EXPECT_EQ(m.parms[k].parmClass, 1);
      EXPECT_EQ(m.parms[k].row, 1);
      EXPECT_EQ(m.parms[k].column, 1 + k);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(GivenOrEstimated, SspMatricesDeplag,
                         ::testing::Values(DeplagCase{false}, DeplagCase{true}));

// General blocks of width 2 with fixed T by form: full [0.9 0; 0.3 0.8] keeps its three non-zero
// entries only; diagonal (0.7, 0) leaves row 1 empty; scalar 0.4 gives 0.4 I.
TEST(SspMatricesSystem, GeneralTransitionForms) {
  struct Case {
    int32_t form;
    std::vector<double> values;
    Dense expected;
    std::vector<int32_t> rowCounts;
  };
  const std::vector<Case> cases = {
      {kSspFormFull, {0.9, 0.0, 0.3, 0.8}, {{0.9, 0}, {0.3, 0.8}}, {1, 2}},
      {kSspFormDiagonal, {0.7, 0.0}, {{0.7, 0}, {0, 0}}, {1, 0}},
      {kSspFormIdentity, {0.4}, {{0.4, 0}, {0, 0.4}}, {1, 1}},
  };
  for (const Case& k : cases) {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 2, 2, 0);
    d.tForm = k.form;
    d.tElementCount = static_cast<int32_t>(k.values.size());
    d.tValuesFixed = 1;
    d.tValues = m.numbers(k.values);
    sizes(m, 2, 0, 4);
    ASSERT_EQ(m.assemble(0), 0);
    expectNear(m.T(), k.expected);
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(m.c.model.transition->rowTable[i].count, k.rowCounts[i]);
  }
}

// COV1 as the factor F = [1 0; 2 3] (full form, factor flag): P0 block F F' = [1 2; 2 13];
// a diagonal COV1 (2, 3) with the factor flag: diag(4, 9). A free full COV of width 2 numbers
// its lower triangle (0,0), (1,0), (1,1).
TEST(SspMatricesSystem, GeneralCovariances) {
  {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 2, 2, 0);
    fixedCov(m, d.cov1, kSspFormFull, {1.0, 0.0, 2.0, 3.0});
    d.cov1.asFactor = 1;
    d.cov1.order = 2;
    sizes(m, 2, 0, 0);
    ASSERT_EQ(m.assemble(0), 0);
    expectNear(m.P0(), {{1, 2}, {2, 13}});
  }
  {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 2, 2, 0);
    fixedCov(m, d.cov1, kSspFormDiagonal, {2.0, 3.0});
    d.cov1.asFactor = 1;
    d.cov1.order = 2;
    d.cov.form = kSspFormFull;
    d.cov.elementCount = d.cov.freeElements = 3;
    d.cov.rank = 2;
    sizes(m, 2, 0, 0);
    ASSERT_EQ(m.assemble(3), 0);
    expectNear(m.P0(), {{4, 0}, {0, 9}});
    const int32_t rows[] = {0, 1, 1}, columns[] = {0, 0, 1};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(m.parms[k].role, kSspRoleDisturbanceCov);
      EXPECT_EQ(m.parms[k].row, rows[k]);
      EXPECT_EQ(m.parms[k].column, columns[k]);
    }
    EXPECT_EQ(m.states[0].cov.values, &m.values[0]);
  }
}

// Fixed values from program symbols: a missing value in a fixed COV, or an ordinary missing
// value in a fixed T, gives message 236 (symbol, block) and result 1; a T symbol that still
// holds the trial runs' marker .A was never assigned and becomes 0 without a message.
TEST(SspMatricesSystem, MissingValueInFixedMatrix) {
  {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 1, 1, 0);
    d.cov.form = kSspFormIdentity;
    d.cov.elementCount = 1;
    d.cov.valuesFixed = 1;
    d.cov.values = m.numbers({0.0});
    d.cov.symbols = m.list({m.symbol("q", kRtMissing)});
    sizes(m, 1, 0, 0);
    EXPECT_EQ(m.assemble(0), 1);
    EXPECT_TRUE(m.said(236, {"q", "block1"}));
    std::free(m.states[0].cov.symbols.items);
  }
  for (const bool marker : {false, true}) {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 1, 1, 0);
    d.tForm = kSspFormIdentity;
    d.tElementCount = 1;
    d.tValuesFixed = 1;
    d.tValues = m.numbers({0.0});
    d.tSymbols = m.list({m.symbol("t1", marker ? rtMissingFromChar(u'A') : kRtMissing)});
    sizes(m, 1, 0, 1);
    EXPECT_EQ(m.assemble(0), marker ? 0 : 1) << marker;
    EXPECT_EQ(m.said(236, {"t1", "block1"}), !marker);
    if (marker) expectNear(m.T(), {{0.0}});
    std::free(m.states[0].tSymbols.items);
  }
}

// Trend initial covariances: DLL with phi 0.5 and slope variance 3 gets 1 on the level and
// 3 / (1 - 0.25) = 4 on the slope; DECAY(OU) with rate -0.5 and variance 2 gets
// -2 / (2 x -0.5) = 2 on its second element, DECAY -2 / (2 x -0.125) = 8; a rate of 0 leaves 0.
TEST(SspMatricesSystem, TrendInitialCovariances) {
  struct Case {
    int32_t kind;
    double damping;
    double secondExpected;
    double firstExpected;
  };
  for (const Case& k :
       {Case{kSspTrendDampedLocalLinear, 0.5, 4.0, 1.0}, Case{kSspTrendDecayOu, -0.5, 2.0, 0.0},
        Case{kSspTrendDecay, -0.5, 8.0, 0.0}, Case{kSspTrendDecayOu, 0.0, 0.0, 0.0}}) {
    SspTrendDecl t{};
    t.kind = k.kind;
    t.seriesCount = 1;
    t.width = 2;
    double variance = 2.0, slope = 3.0, damping = k.damping;
    t.varianceValue = &variance;
    t.slopeVarianceValue = &slope;
    t.dampingValue = &damping;
    t.varianceFixed = t.slopeVarianceFixed = t.dampingFixed = 1;
    double P0[3] = {};
    sspFillTrendInitialCov(P0, 0, t);
    EXPECT_DOUBLE_EQ(P0[0], k.firstExpected) << k.kind;
    EXPECT_DOUBLE_EQ(P0[2], k.secondExpected) << k.kind;
  }
}

// An IRREG carried in the state with a missing variance: Q 0 and P0 1 on its element.
TEST(SspMatricesSystem, IrregularInTheStateWithoutVariance) {
  Model m;
  SspIrregDecl& irreg = m.irregs.emplace_back();
  irreg.used = irreg.carriedInState = 1;
  irreg.varianceSymbol = m.symbol("v", kRtMissing);
  sizes(m, 1, 0, 0);
  ASSERT_EQ(m.assemble(0), 0);
  EXPECT_EQ(m.irregs[0].stateIndex, 0);
  expectNear(m.Q(), {{0.0}});
  expectNear(m.P0(), {{1.0}});
}

// Placement: an unused block gets nothing; a block without state elements gets columns only
// (first state index -1) after the blocks with elements; an empty model gives result 0 with
// empty headers and no work area.
TEST(SspMatricesSystem, PlacementOfUnusedAndColumnOnlyBlocks) {
  Model m;
  SspStateDecl& unused = addState(m, kSspStateRandomWalk, 1, 1, 1);
  unused.used = 0;
  SspStateDecl& columns = addState(m, kSspStateGeneral, 2, 2, 2);
  columns.noStateElements = 1;
  SspStateDecl& rw = addState(m, kSspStateRandomWalk, 1, 1, 1);
  fixedCov(m, rw.cov, kSspFormIdentity, {1.0});
  sizes(m, 1, 3, 1);
  m.c.decls.regressionColumnCount = 2;
  ASSERT_EQ(m.assemble(0), 0);
  EXPECT_EQ(m.states[2].firstStateIndex, 0);
  EXPECT_EQ(m.states[2].firstAugmentationColumn, 0);
  EXPECT_EQ(m.states[1].firstStateIndex, -1);
  EXPECT_EQ(m.states[1].firstAugmentationColumn, 1);
  EXPECT_EQ(m.states[0].firstStateIndex, 0);  // untouched
  EXPECT_EQ(m.states[0].firstAugmentationColumn, 0);

  Model empty;
  ASSERT_EQ(empty.assemble(0), 0);
  EXPECT_EQ(empty.c.model.systemWork, nullptr);
  ASSERT_NE(empty.c.model.transition, nullptr);
  EXPECT_EQ(empty.c.model.transition->rows, 0);
  EXPECT_EQ(empty.c.model.pairTotal, 0);
}

// The diffuse check of a simple model: an A1 loading without an exact 1.0 is a mismatch
// (result 1) unless the layout counted regression columns.
TEST(SspMatricesSystem, DiffuseCheckOfSimpleModel) {
  for (const int32_t regression : {0, 1}) {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 1, 1, 1);
    d.a1Count = 1;
    d.a1Loading = m.numbers({0.5});
    sizes(m, 1, 1, 0);
    m.c.decls.regressionColumnCount = regression;
    EXPECT_EQ(m.assemble(0), regression == 0 ? kSspAssemblyDiffuseMismatch : 0);
    EXPECT_DOUBLE_EQ(m.c.model.diffuseLoading[0], 0.5);
  }
}

// More entries, state elements, columns or element parameters than the layout counted are
// refused, not written past the storage.
TEST(SspMatricesSystem, EntriesBeyondTheLayoutCount) {
  struct Case {
    int32_t states, columns, entries, parms;
  };
  for (const Case& k : {Case{2, 2, 2, 2}, Case{1, 2, 3, 2}, Case{2, 1, 3, 2}, Case{2, 2, 3, 1}}) {
    Model m;
    addTrend(m, kSspTrendLocalLinear, 2, 2);
    sizes(m, k.states, k.columns, k.entries);
    EXPECT_EQ(m.assemble(k.parms), kSspAssemblyOverflow) << k.states << k.columns << k.entries;
  }
}

// The parameter classes in the filter's parameter record: a PARMS parameter with transition
// entries and no covariance entries is class 1, then each element parameter's class (a free DLL
// trend: variance 0, slope variance 0, damping 2). The state-input vector goes to the filter's
// input record.
TEST(SspMatricesSystem, ParameterClassesAndFilterRecords) {
  Model m;
  addTrend(m, kSspTrendDampedLocalLinear, 2, 1);
  sizes(m, 2, 1, 3);
  m.c.model.parmBlockCount = 1;
  m.c.model.hasStateInputs = 1;
  SspBlock block{};
  block.transCount = 1;
  m.c.model.parmBlocks = &block;
  int32_t classes[4] = {-1, -1, -1, -1};
  SspFilterParmRecord parms{};
  parms.state.elementKinds = classes;
  SspFilterSystemRecord system{};
  system.parms = &parms;
  m.c.model.filterSystem = &system;
  SspInputRecord inputs{};
  SspFilterSetup setup{};
  setup.inputs = &inputs;
  m.c.model.filterData = &setup;
  ASSERT_EQ(m.assemble(3), 0);
  EXPECT_EQ(classes[0], 1);
  EXPECT_EQ(classes[1], 0);
  EXPECT_EQ(classes[2], 0);
  EXPECT_EQ(classes[3], 2);
  EXPECT_EQ(m.parms[2].role, kSspRoleTrendDamping);
  ASSERT_NE(m.c.model.stateInput, nullptr);
  EXPECT_EQ(inputs.stateInput, m.c.model.stateInput);
  // The classification of the filter records reads the element parameters through this access.
  const SspElementParmAccess access = sspElementParmAccess();
  m.parms[1].affectsDisturbanceCov = 1;
  EXPECT_EQ(access.facts(m.c, 1).affectsDisturbanceCov, 1);
  access.markTransition(m.c, 2);
  EXPECT_EQ(m.parms[2].transitionMarked, 1);
}

// Responses carried in the state over a TREND RW (o = 1), one regression column each.
// State form (DISTRIBUTE): the response state 1 takes augmentation column 1 (loading 1 there),
// its row loads the base element and itself (placeholders 0): T = [1 0; 0 0] with two entries
// in row 1; the regression column follows (column 2). Lag form (ACCUMULATE, no DEPLAG lags):
// the same row, and the column after its lag states is its first column.
TEST(SspMatricesSystem, ResponsesCarriedInTheState) {
  for (const bool distribute : {true, false}) {
    Model m;
    SspTrendDecl& t = addTrend(m, kSspTrendRandomWalk, 1, 1);
    t.varianceFixed = 1;
    t.varianceValue = m.numbers({1.0});
    SspModelDecl& model = m.models.emplace_back();
    model.regressionVariables.count = 1;
    (distribute ? model.distribute : model.accumulate) = 1;
    (distribute ? m.c.decls.stateFormResponseCount : m.c.decls.lagFormResponseCount) = 1;
    m.c.model.baseStateDim = 1;
    m.c.model.loadedAugCount = 1;
    // The layout places the distributed response's state after the trend's.
    if (distribute) model.responseStateIndex = 1;
    sizes(m, 2, distribute ? 3 : 2, 3);
    ASSERT_EQ(m.assemble(0), 0);
    expectNear(m.T(), {{1, 0}, {0, 0}});
    EXPECT_EQ(m.c.model.transition->rowTable[1].count, 2);
    const SspModelDecl& r = m.models[0];
    EXPECT_EQ(r.firstAugColumn, 1);
    EXPECT_EQ(r.columnAfterLagStates, 1);
    if (distribute) {
      EXPECT_EQ(r.responseStateIndex, 1);
      expectNear(m.loading(), {{1, 0, 0}, {0, 1, 0}});
    } else {
      EXPECT_EQ(r.responseLagStateIndex, 1);
    }
  }
}

// A polynomial spline trend of order 3: row r holds 1 in columns r..2,
//   T = [1 1 1; 0 1 1; 0 0 1], P0 = I, loading = I, Q untouched (the run path writes it).
TEST(SspMatricesSystem, PolynomialSplineTrend) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendPolySpline, 3, 3);
  t.order = 3;
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({1.0});
  sizes(m, 3, 3, 6);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}});
  expectNear(m.P0(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  expectNear(m.loading(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  expectNear(m.Q(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

// TREND LL with NODIFFUSE and free variances: the variance (role 0), the two initial variances
// (roles 4 and 5) and the slope variance (role 1), in that order; P0 1 on both elements as their
// placeholder and no diffuse loading.
TEST(SspMatricesSystem, TrendWithoutDiffuseStart) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendLocalLinear, 2, 0);
  t.noDiffuse = 1;
  sizes(m, 2, 0, 3);
  ASSERT_EQ(m.assemble(4), 0);
  const int32_t roles[] = {kSspRoleTrendVariance, kSspRoleTrendFourth, kSspRoleTrendFifth,
                           kSspRoleTrendSlopeVariance};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(m.parms[k].role, roles[k]) << k;
    EXPECT_EQ(m.parms[k].ownerKind, kSspOwnerTrend);
  }
  EXPECT_EQ(m.trends[0].fourthValue, &m.values[1]);
  EXPECT_EQ(m.trends[0].fifthElementParameter, 2);
  expectNear(m.P0(), {{1, 0}, {0, 1}});
}

// White noise with the full COV [2 0.5; 0.5 1]: Q and P0 both hold it. A two-series cycle with
// that COV and damping 0.5 (period 4: c = 0.5 cos(pi/2) = 0, s = 0.5): Q holds it at 0 and 2,
// P0 holds it x 1 / (1 - 0.25) = 4/3 at both places.
TEST(SspMatricesSystem, FullCovarianceOfWhiteNoiseAndCycle) {
  const Dense cov = {{2, 0.5}, {0.5, 1}};
  {
    Model m;
    SspStateDecl& d = addState(m, kSspStateWhiteNoise, 2, 2, 0);
    fixedCov(m, d.cov, kSspFormFull, {2.0, 0.5, 0.5, 1.0});
    sizes(m, 2, 0, 0);
    ASSERT_EQ(m.assemble(0), 0);
    expectNear(m.Q(), cov);
    expectNear(m.P0(), cov);
    EXPECT_EQ(m.c.model.transition->rowTable[0].count, 0);
  }
  Model m;
  SspStateDecl& d = addState(m, kSspStateCycle, 2, 4, 0);
  d.rhoFixed = d.periodFixed = 1;
  d.rhoValue = m.numbers({0.5});
  d.periodValue = m.numbers({4.0});
  fixedCov(m, d.cov, kSspFormFull, {2.0, 0.5, 0.5, 1.0});
  sizes(m, 4, 0, 8);
  ASSERT_EQ(m.assemble(0), 0);
  const double k = 4.0 / 3.0;
  expectNear(m.Q(), {{2, 0.5, 0, 0}, {0.5, 1, 0, 0}, {0, 0, 2, 0.5}, {0, 0, 0.5, 1}});
  expectNear(
      m.P0(),
      {{2 * k, 0.5 * k, 0, 0}, {0.5 * k, k, 0, 0}, {0, 0, 2 * k, 0.5 * k}, {0, 0, 0.5 * k, k}},
      1e-14);
  expectNear(m.T(), {{0, 0, 0.5, 0}, {0, 0, 0, 0.5}, {-0.5, 0, 0, 0}, {0, -0.5, 0, 0}}, 1e-15);
}

// A seasonal AR term (1 - 0.5B)(1 - 0.3B^4) with variance 2 spans five states; its expanded
// coefficients are 0.5 at lag 1, 0.3 at lag 4 and -0.15 at lag 5, so the last row of T is
// (-0.15, 0.3, 0, 0, 0.5). Q = 2 psi psi' with psi = (1, 0.5, 0.25, 0.125, 0.3625); P0 is the
// stationary covariance, from scipy.linalg.solve_discrete_lyapunov(T, Q):
//   diag = (3.0423928513100487, 1.0423928513100487, 0.5423928513100487, 0.4173928513100487,
//   0.3861428513100487), P0[1][0] = 1.605188866335363, P0[4][0] = 1.0825692354354772.
// A term without orders is one white-noise state: T = [0], Q = P0 = [1.5].
TEST(SspMatricesSystem, SeasonalArTermAndWhiteNoiseTerm) {
  {
    Model m;
    SspTrendDecl& t = addTrend(m, kSspTrendArma, 5, 0);
    t.varianceFixed = 1;
    t.varianceValue = m.numbers({2.0});
    SspTrendArmaTerm* term = m.arena.make<SspTrendArmaTerm>();
    term->p = term->sp = 1;
    term->seasonLength = 4;
    term->stateSpan = 5;
    term->arPolynomialCount = 2;
    term->arPolynomials = m.arena.make<SspLagPolynomial>(2);
    term->arPolynomials[0] = polynomial(m, {1}, {0.5});
    term->arPolynomials[1] = polynomial(m, {4}, {0.3});
    t.armaTerms = term;
    sizes(m, 5, 0, 15);
    ASSERT_EQ(m.assemble(0), 0);
    const Dense T = m.T();
    expectNear({T[3], T[4]}, {{0, 0, 0, 0, 1}, {-0.15, 0.3, 0, 0, 0.5}}, 1e-15);
    const double psi[] = {1.0, 0.5, 0.25, 0.125, 0.3625};
    const Dense Q = m.Q(), P0 = m.P0();
    for (int32_t i = 0; i < 5; ++i)
      for (int32_t j = 0; j < 5; ++j) EXPECT_NEAR(Q[i][j], 2.0 * psi[i] * psi[j], 1e-14);
    const double diagonal[] = {3.0423928513100487, 1.0423928513100487, 0.5423928513100487,
                               0.4173928513100487, 0.3861428513100487};
    for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(P0[i][i], diagonal[i], 1e-12) << i;
    EXPECT_NEAR(P0[1][0], 1.605188866335363, 1e-12);
    EXPECT_NEAR(P0[4][0], 1.0825692354354772, 1e-12);
  }
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendArma, 1, 0);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({1.5});
  SspTrendArmaTerm* term = m.arena.make<SspTrendArmaTerm>();
  term->seasonLength = 1;
  term->stateSpan = 1;
  t.armaTerms = term;
  sizes(m, 1, 0, 3);
  ASSERT_EQ(m.assemble(0), 0);
  expectNear(m.T(), {{0.0}});
  expectNear(m.Q(), {{1.5}});
  expectNear(m.P0(), {{1.5}});
}

// A full T of width 2 computed from parameters, with the program assigning the elements at
// row-major positions 1 and 2: row 0 gets (1, 1.0) and row 1 gets (0, 1.0) as placeholders.
// Without a list every row gets both columns. Free T elements are numbered row-major (class 1).
TEST(SspMatricesSystem, GeneralTransitionPatterns) {
  for (const bool listed : {true, false}) {
    Model m;
    SspStateDecl& d = addState(m, kSspStateGeneral, 2, 2, 0);
    d.tForm = kSspFormFull;
    d.tElementCount = 4;
    d.tFreeElements = listed ? 0 : 4;
    if (listed) {
      d.listedTransitionCount = 2;
      d.listedTransitionPositions[0] = m.ints({1, 2});
    }
    sizes(m, 2, 0, 4);
    ASSERT_EQ(m.assemble(listed ? 0 : 4), 0);
    if (listed) {
      expectNear(m.T(), {{0, 1}, {1, 0}});
      EXPECT_EQ(m.c.model.transition->rowTable[0].count, 1);
      EXPECT_EQ(m.c.model.transition->rowTable[1].count, 1);
    } else {
      EXPECT_EQ(m.c.model.transition->rowTable[0].count, 2);
      EXPECT_EQ(m.c.model.transition->rowTable[1].count, 2);
      const int32_t rows[] = {0, 0, 1, 1}, columns[] = {0, 1, 0, 1};
      for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(m.parms[k].parmClass, 1);
        EXPECT_EQ(m.parms[k].row, rows[k]);
        EXPECT_EQ(m.parms[k].column, columns[k]);
      }
      EXPECT_EQ(m.states[0].tValues, &m.values[0]);
    }
  }
}

}  // namespace
}  // namespace ssm_matrices_test
