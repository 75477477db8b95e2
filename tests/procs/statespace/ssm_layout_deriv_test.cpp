// The derivative blocks of the PARMS parameters, built on laid-out small models: counts, the
// programmed transition entries with their value symbols, the TREND and cycle records, covariance
// element lists, IRREG dependency lists, MODEL-equation coefficients, the derivative programs asked
// of the compiler, and the mapping of value symbols to derivative places. The expected entries are
// written out by hand in each test's comment from the model's state layout.
#include <gtest/gtest.h>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_layout_fixture.h"

namespace {

using layout_test::LayoutModel;
using namespace ssm;

// Lays the model out and builds the blocks; the build's result.
int32_t build(LayoutModel& m) {
  EXPECT_EQ(m.layout(), 0);
  m.context.estimation.analyticDerivs = 1;
  return sspBuildDerivBlocks(m.context);
}

// The (row, column) pairs of a block's programmed transition entries, in their order.
std::vector<std::pair<int32_t, int32_t>> entriesOf(const SspBlock& b) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t e = 0; e < b.transEntryCount; ++e)
    out.emplace_back(b.transRows[e], b.transColumns[e]);
  return out;
}

// A parameter that nothing depends on: counts 0, no vectors, no derivative program; the other
// parameter's block is built with derivative number 1. With analytic derivatives off nothing
// is built.
TEST(SsmLayoutDeriv, UnusedParameterAndSwitchedOff) {
  for (const int32_t analytic : {1, 0}) {
    LayoutModel m;
    m.setParms({"unused", "theta"});
    m.trend("level", kSspTrendRandomWalk).varianceSymbol = m.sym("theta");
    m.model("y", {"level"});
    ASSERT_EQ(m.layout(), 0);
    m.context.estimation.analyticDerivs = analytic;
    ASSERT_EQ(sspBuildDerivBlocks(m.context), 0);
    if (analytic == 0) {
      EXPECT_EQ(m.context.model.parmBlocks, nullptr);
      EXPECT_TRUE(m.fake.derivativePrograms.empty());
      continue;
    }
    const SspBlock& none = m.context.model.parmBlocks[0];
    EXPECT_EQ(none.transCount + none.covCount + none.initCovCount + none.secondCovCount, 0);
    EXPECT_EQ(none.compCoefCount + none.irregCount + none.cycleCount, 0);
    EXPECT_EQ(none.covSymbols.count, 0);
    EXPECT_EQ(none.transEntryCount + none.trendRateCount, 0);
    EXPECT_EQ(none.transMatrix, nullptr);
    const SspBlock& theta = m.context.model.parmBlocks[1];
    EXPECT_EQ(theta.parmIndex, 1);
    EXPECT_EQ(theta.covCount, 1);  // random walk, first value: n = 1
    ASSERT_EQ(theta.covListCount, 1);
    EXPECT_EQ(theta.covLists[0].source, kSspDerivSourceTrend);
    EXPECT_EQ(theta.covLists[0].positions[0], 0);
    EXPECT_EQ(m.fake.derivativePrograms, std::vector<int32_t>{1});
    EXPECT_EQ(m.context.model.derivNumber, 2);
  }
}

// A general 3-element block whose disturbance covariance is the scalar form q * I with q
// depending on theta: one list of 3 elements, positions 0, 1, 2, all with the one value symbol
// (derivative place 0).
TEST(SsmLayoutDeriv, ScalarCovarianceList) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("q", "theta");
  SspStateDecl& s = m.state("s", 3, kSspStateGeneral);
  s.tForm = kSspFormIdentity;
  s.tElementCount = 1;
  s.tValuesFixed = 1;
  s.tValues = m.number(0.5);
  s.cov.form = kSspFormIdentity;
  s.cov.symbols = m.list({"q"});
  m.comp("c", "s");
  m.model("y", {"c"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  EXPECT_EQ(b.covCount, 3);
  ASSERT_EQ(b.covListCount, 1);
  const SspDerivElementList& list = b.covLists[0];
  EXPECT_EQ(list.source, kSspDerivSourceState);
  EXPECT_EQ(list.firstStateIndex, 0);
  ASSERT_EQ(list.count, 3);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(list.positions[k], k);
    EXPECT_EQ(list.valueSymbols[k], 0);
  }
  EXPECT_EQ(list.dampingLink, -1);
  EXPECT_EQ(b.covSymbols.count, 2);  // theta, q
  EXPECT_EQ(b.transCount, 0);
}

// A scalar transition phi*I of width 2 (states 0, 1) and a cycle of one series (states 2, 3)
// whose period depends on theta. Counted: the block's diagonal (0,0), (1,1) and the cycle's
// 4w = 4 rotation entries; recorded: the two programmed entries and the cycle, whose rows each
// derivative call writes. Vector: theta, phi, per. The compiler keeps no derivative for phi, so
// the block's entries map to -1 and the cycle's period to place 0 (per is the first kept); its
// damping does not depend on theta. dT's storage holds the 6 counted entries and the 2
// programmed ones again (a carried row rewritten on its base states keeps them).
TEST(SsmLayoutDeriv, TransitionPatternWithCycle) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("phi", "theta");
  m.fake.dependsOn("per", "theta");
  m.fake.noDerivative.insert("phi");
  SspStateDecl& g = m.state("g", 2, kSspStateGeneral);
  g.tForm = kSspFormIdentity;
  g.tElementCount = 1;
  g.tSymbols = m.list({"phi"});
  *m.sym("phi")->value = 0.8;
  g.cov.form = kSspFormIdentity;
  g.cov.freeElements = 1;
  m.comp("cg", "g");
  SspStateDecl& c = m.state("cyc", 1, kSspStateCycle);
  c.rhoValue = m.number(0.9);
  c.periodSymbol = m.sym("per");
  c.cov.form = kSspFormIdentity;
  c.cov.freeElements = 1;
  m.comp("cc", "cyc");
  m.model("y", {"cg", "cc"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  ASSERT_EQ(b.transCount, 6);
  ASSERT_EQ(b.cycleCount, 1);
  EXPECT_EQ(b.cycles[0].stateIndex, 1);
  EXPECT_EQ(b.cycles[0].dampingDepends, 0);
  EXPECT_EQ(b.cycles[0].periodDepends, 1);
  EXPECT_EQ(b.cycles[0].dampingLink, -1);
  EXPECT_EQ(b.cycles[0].periodLink, 0);
  EXPECT_EQ(entriesOf(b), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
  for (int32_t e = 0; e < 2; ++e) EXPECT_EQ(b.transValue[e], -1) << e;
  EXPECT_EQ(b.trendRateCount, 0);
  ASSERT_NE(b.transMatrix, nullptr);
  EXPECT_EQ(b.transMatrix->rows, 4);
  EXPECT_EQ(b.transCapacity, 8);
  EXPECT_EQ(b.stateTransFlags[0], 1);
  EXPECT_EQ(b.stateTransFlags[1], 1);
}

// A general 3 x 3 block with a full transition t1..t9, given by rows: position p is row p / 3,
// column p % 3. theta moves t2 (row 0, column 1), t6 (row 1, column 2) and t7 (row 2, column
// 0), none of whose mirror images depends on it: the entries of dT/dtheta are exactly (0, 1),
// (1, 2), (2, 0), each with its own symbol's derivative place (the vector is theta, t2, t6,
// t7: places 0, 1, 2). A pattern laid out by columns would give (0, 2), (1, 0), (2, 1).
TEST(SsmLayoutDeriv, FullTransitionPatternByRows) {
  LayoutModel m;
  m.setParms({"theta"});
  for (const char* name : {"t2", "t6", "t7"}) m.fake.dependsOn(name, "theta");
  SspStateDecl& s = m.state("s", 3, kSspStateGeneral);
  s.tForm = kSspFormFull;
  s.tElementCount = 9;
  s.tSymbols = m.list({"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"});
  for (int32_t k = 0; k < 9; ++k) *s.tSymbols.items[k]->value = 0.1 * (k + 1);
  s.cov.form = kSspFormIdentity;
  s.cov.freeElements = 1;
  m.comp("c", "s");
  m.model("y", {"c"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  ASSERT_EQ(b.transCount, 3);
  ASSERT_NE(b.transMatrix, nullptr);
  EXPECT_EQ(b.transMatrix->rows, 3);
  EXPECT_EQ(b.transMatrix->columns, 3);
  EXPECT_EQ(entriesOf(b), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 0}}));
  for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(b.transValue[e], e) << e;
  EXPECT_EQ(b.stateTransFlags[0], 1);
}

// A damped local linear trend (code 103) with a finite initial state whose damping depends on
// theta: one transition entry per series on the second element of the pair, (1, 1), counted and
// recorded as the TREND item's (its value symbol place 0); n = 1 initial-covariance element in one
// list holding position 2 (the third value); no disturbance-covariance element.
TEST(SsmLayoutDeriv, DampedTrend) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("damp", "theta");
  SspTrendDecl& t = m.trend("t", kSspTrendDampedLocalLinear);
  t.diffuse = 0;
  t.dampingSymbol = m.sym("damp");
  m.model("y", {"t"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  ASSERT_EQ(b.transCount, 1);
  EXPECT_EQ(b.transEntryCount, 0);
  ASSERT_EQ(b.trendRateCount, 1);
  EXPECT_EQ(b.trendRateItems[0], 0);
  EXPECT_EQ(b.trendRateValue[0], 0);
  EXPECT_EQ(b.trendTransFlags[0], 1);
  EXPECT_EQ(b.covCount, 0);
  EXPECT_EQ(b.initCovCount, 1);
  ASSERT_EQ(b.initCovListCount, 1);
  ASSERT_EQ(b.initCovLists[0].count, 1);
  EXPECT_EQ(b.initCovLists[0].positions[0], 2);
  EXPECT_EQ(m.fake.derivativePrograms, (std::vector<int32_t>{1, 2}));  // transition, initial
}

// IRREG variances: e1's variance depends on theta, e2's on phi (neither carried in the state).
// Each parameter's block lists its one IRREG with derivative place 0, and the dependency lists
// name, per IRREG, the parameter and that place. One derivative program per block.
TEST(SsmLayoutDeriv, IrregDependencies) {
  LayoutModel m;
  m.setParms({"theta", "phi"});
  m.fake.dependsOn("v1", "theta");
  m.fake.dependsOn("v2", "phi");
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("e1").varianceSymbol = m.sym("v1");
  m.irreg("e2").varianceSymbol = m.sym("v2");
  m.model("y", {"level", "e1"});
  m.model("z", {"level", "e2"});
  ASSERT_EQ(build(m), 0);
  EXPECT_EQ(m.context.model.hasIrregParm, 1);
  for (int32_t p = 0; p < 2; ++p) {
    const SspBlock& b = m.context.model.parmBlocks[p];
    ASSERT_EQ(b.irregCount, 1);
    EXPECT_EQ(b.irregIndex[0], p);
    EXPECT_EQ(b.irregSlot[0], 0);
    const SspIrregDecl& e = m.irregs[static_cast<size_t>(p)];
    ASSERT_EQ(e.dependencyCount, 1);
    EXPECT_EQ(e.dependencies[0][0], p);
    EXPECT_EQ(e.dependencies[1][0], 0);
  }
  EXPECT_EQ(m.context.model.obsEqDerivUsed, 0);
  EXPECT_EQ(m.context.model.derivGradient, nullptr);
  EXPECT_EQ(m.context.model.derivNumber, 3);
}

// COMP coefficients in a MODEL: block s of width 3 (states 0..2) loaded by c = (c1 c2 c3) * s
// with c2 depending on theta: one dependent coefficient at state column 0 + 1; and a COMP on
// element 3 of s with one coefficient d depending on theta: column 0 + 3 - 1 = 2 (the element
// it loads). Observation-equation derivatives are then in use: derivGradient holds two slots
// and derivWork five per parameter.
TEST(SsmLayoutDeriv, ModelCoefficients) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("c2", "theta");
  m.fake.dependsOn("d", "theta");
  SspStateDecl& s = m.state("s", 3, kSspStateWhiteNoise);
  s.cov.form = kSspFormIdentity;
  s.cov.freeElements = 1;
  SspCompDecl& c = m.comp("c", "s");
  c.coefficientCount = 3;
  c.coefficientSymbols = m.list({"c1", "c2", "c3"});
  SspCompDecl& e = m.comp("e", "s");
  e.element = 3;
  e.coefficientCount = 1;
  e.coefficientSymbols = m.list({"d"});
  m.model("y", {"c", "e"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  EXPECT_EQ(b.compCoefCount, 2);
  ASSERT_EQ(b.modelTermCounts[0], 2);
  EXPECT_EQ(b.modelTermColumns[0][0], 1);
  EXPECT_EQ(b.modelTermColumns[0][1], 2);
  EXPECT_EQ(b.modelTermSlots[0][0], 0);
  EXPECT_EQ(b.modelTermSlots[0][1], 1);
  EXPECT_EQ(m.context.model.obsEqDerivUsed, 1);
  EXPECT_NE(m.context.model.derivGradient, nullptr);
  EXPECT_NE(m.context.model.derivWork, nullptr);
}

// Two MODEL equations, each with one coefficient depending on theta (a in y's COMP, b in z's):
// the vector is theta, a, b, so y's coefficient takes derivative place 0 and z's place 1 (a
// place counted within each equation would give z's coefficient a's derivative).
TEST(SsmLayoutDeriv, CoefficientsOfTwoEquations) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("a", "theta");
  m.fake.dependsOn("b", "theta");
  for (const char* name : {"s", "r"}) {
    SspStateDecl& s = m.state(name, 1, kSspStateWhiteNoise);
    s.cov.form = kSspFormIdentity;
  }
  SspCompDecl& cy = m.comp("cy", "s");
  cy.coefficientCount = 1;
  cy.coefficientSymbols = m.list({"a"});
  SspCompDecl& cz = m.comp("cz", "r");
  cz.coefficientCount = 1;
  cz.coefficientSymbols = m.list({"b"});
  m.model("y", {"cy"});
  m.model("z", {"cz"});
  ASSERT_EQ(build(m), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  ASSERT_EQ(b.modelTermCounts[0], 1);
  ASSERT_EQ(b.modelTermCounts[1], 1);
  EXPECT_EQ(b.modelTermColumns[0][0], 0);
  EXPECT_EQ(b.modelTermColumns[1][0], 1);
  EXPECT_EQ(b.modelTermSlots[0][0], 0);
  EXPECT_EQ(b.modelTermSlots[1][0], 1);
}

// A parameter in a MODEL equation while responses are in the state form (message 252) or DEPLAG
// statements are indexed (message 250): the build stops with 1.
TEST(SsmLayoutDeriv, ParameterInModelWithResponseStates) {
  for (const bool lagged : {false, true}) {
    LayoutModel m;
    m.setParms({"theta"});
    m.fake.dependsOn("c1", "theta");
    SspStateDecl& s = m.state("s", 1, kSspStateWhiteNoise);
    s.cov.form = kSspFormIdentity;
    SspCompDecl& c = m.comp("c", "s");
    c.coefficientCount = 1;
    c.coefficientSymbols = m.list({"c1"});
    SspModelDecl& y = m.model("y", {"c"});
    if (!lagged) y.distribute = 1;
    ASSERT_EQ(m.layout(), 0);
    // The front end counts the state-form responses; DEPLAG statements are indexed by the
    // lag index builder.
    if (lagged)
      m.context.decls.deplagIndexedCount = 1;
    else
      m.context.decls.stateFormResponseCount = 1;
    m.context.estimation.analyticDerivs = 1;
    EXPECT_EQ(sspBuildDerivBlocks(m.context), 1);
    EXPECT_TRUE(m.logged(lagged ? 250 : 252, {"theta"}));
    EXPECT_EQ(m.context.model.obsEqDerivUsed, 0);
  }
}

}  // namespace

namespace {

// A damped trend's damping depends on theta while the response carries its signal in a state of
// its own (DISTRIBUTE): that state, the third (index 2, after the trend's two), is the loading
// row times the transition, so theta's dT has room for its row over the two trend columns
// beside the slope entry (1, 1), and the carried row is marked to be written from the rows it
// combines; the slope entry is the TREND record's, no programmed entry.
TEST(SsmLayoutDeriv, DampingWithADistributedResponse) {
  LayoutModel m;
  m.setParms({"theta"});
  m.fake.dependsOn("damp", "theta");
  SspTrendDecl& t = m.trend("t", kSspTrendDampedLocalLinear);
  t.diffuse = 0;
  t.dampingSymbol = m.sym("damp");
  m.model("y", {"t"}).distribute = 1;
  ASSERT_EQ(m.layout(), 0);
  EXPECT_EQ(m.context.decls.modelDecls[0].responseStateIndex, 2);
  m.context.decls.stateFormResponseCount = 1;
  m.context.estimation.analyticDerivs = 1;
  ASSERT_EQ(sspBuildDerivBlocks(m.context), 0);
  const SspBlock& b = m.context.model.parmBlocks[0];
  EXPECT_EQ(b.respTransRows, 1);
  EXPECT_EQ(b.transCount, 3);
  EXPECT_EQ(b.transEntryCount, 0);
  ASSERT_EQ(b.trendRateCount, 1);
  EXPECT_EQ(b.trendRateItems[0], 0);
  EXPECT_EQ(b.transCapacity, 3);
}

}  // namespace
