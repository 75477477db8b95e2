// The state vector layout's checks and transition classification: unused declarations, the
// messages that end the step or stop the layout, the lists of assigned transition elements and
// sparse patterns, and how parameter- and observation-dependent symbols mark the matrices.
#include <gtest/gtest.h>

#include "procs/statespace/statements/declaration_records.h"
#include "ssm_layout_fixture.h"

namespace {

using layout_test::kEnded3000;
using layout_test::LayoutModel;
using namespace ssm;

// A random-walk block of one element, used through COMP `comp`.
void randomWalk(LayoutModel& m, const std::string& name) {
  SspStateDecl& d = m.state(name, 1, kSspStateRandomWalk);
  d.cov.form = kSspFormIdentity;
  d.cov.freeElements = 1;
}

// A block that no MODEL uses gets warning 50 and no place; the next block closes up.
TEST(SsmLayoutChecks, UnusedBlockClosesUp) {
  LayoutModel m;
  randomWalk(m, "a");
  randomWalk(m, "b");
  m.comp("ca", "a");  // named by a COMP that no MODEL uses
  m.comp("cb", "b");
  m.model("y", {"cb"});
  ASSERT_EQ(m.layout(), 0);
  EXPECT_TRUE(m.logged(50, {"a"}));
  EXPECT_EQ(m.states[0].used, 0);
  EXPECT_EQ(m.states[1].used, 1);
  EXPECT_EQ(m.states[1].firstStateIndex, 0);
  EXPECT_EQ(m.context.model.stateDim, 1);
  EXPECT_EQ(m.context.model.elementParmCount, 1);
}

// Errors: each case's message and result (10000 + 3000 when the step ends).
TEST(SsmLayoutChecks, Errors) {
  struct Case {
    const char* label;
    void (*build)(LayoutModel&);
    int32_t result;
    int32_t message;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"two irregulars in one MODEL",
       [](LayoutModel& m) {
         m.irreg("e1");
         m.irreg("e2");
         m.model("y", {"e1", "e2"});
       },
       -1,
       17,
       {"y"}},
      {"one irregular in two MODELs",
       [](LayoutModel& m) {
         m.irreg("e");
         m.model("y", {"e"});
         m.model("z", {"e"});
       },
       kEnded3000,
       213,
       {"e"}},
      {"element with two coefficients",
       [](LayoutModel& m) {
         randomWalk(m, "a");
         SspCompDecl& c = m.comp("c", "a");
         c.element = 1;
         c.coefficientCount = 2;
         m.model("y", {"c"});
       },
       kEnded3000,
       214,
       {"c", "1", "2"}},
      {"whole block with too few coefficients",
       [](LayoutModel& m) {
         m.trend("t", kSspTrendLocalLinear);
         SspStateDecl& s = m.state("s", 3, kSspStateWhiteNoise);
         s.cov.form = kSspFormIdentity;
         SspCompDecl& c = m.comp("c", "s");
         c.coefficientCount = 2;
         m.model("y", {"c", "t"});
       },
       kEnded3000,
       214,
       {"c", "3", "2"}},
      {"unknown state",
       [](LayoutModel& m) {
         m.comp("c", "nowhere");
         m.trend("t", kSspTrendRandomWalk);
         m.model("y", {"t"});
       },
       kEnded3000,
       204,
       {"COMPONENT"}},
      {"state of an unused trend",
       [](LayoutModel& m) {
         m.trend("t", kSspTrendRandomWalk);
         m.trend("u", kSspTrendRandomWalk);
         m.comp("c", "t_State_");
         m.model("y", {"u"});
       },
       kEnded3000,
       204,
       {"COMPONENT"}},
      {"trend state used in a MODEL",
       [](LayoutModel& m) {
         m.trend("t", kSspTrendRandomWalk);
         m.comp("c", "t_state_");
         m.model("y", {"t", "c"});
       },
       kEnded3000,
       239,
       {"c"}},
      {"parameter-dependent A1=",
       [](LayoutModel& m) {
         m.setParms({"theta"});
         SspStateDecl& s = m.state("s", 1, kSspStateGeneral);
         s.tForm = kSspFormIdentity;
         s.tValuesFixed = 1;
         s.tValues = m.number(1.0);
         s.tElementCount = 1;
         s.a1Symbols = m.list({"theta"});
         m.comp("c", "s");
         m.model("y", {"c"});
       },
       kEnded3000,
       215,
       {"A1=", "STATE", "s"}},
      {"observation-dependent COV0=",
       [](LayoutModel& m) {
         SspStateDecl& s = m.state("s", 1, kSspStateGeneral);
         s.cov1.form = kSspFormIdentity;
         s.cov1.symbols = m.list({"x"});
         m.fake.dataVariable("x");
         m.comp("c", "s");
         m.model("y", {"c"});
       },
       kEnded3000,
       215,
       {"COV0=", "STATE", "s"}},
      {"parameter-dependent SINPUT=",
       [](LayoutModel& m) {
         m.setParms({"theta"});
         SspStateDecl& s = m.state("s", 1, kSspStateGeneral);
         s.sinputSymbols = m.list({"theta"});
         s.sinputCount = 1;
         m.comp("c", "s");
         m.model("y", {"c"});
       },
       kEnded3000,
       216,
       {"SINPUT=", "s"}},
      {"parameter-dependent CROSS=",
       [](LayoutModel& m) {
         m.setParms({"theta"});
         SspTrendDecl& t = m.trend("t", kSspTrendRandomWalk);
         t.crossSymbols = m.list({"theta"});
         m.model("y", {"t"});
       },
       kEnded3000,
       216,
       {"CROSS=", "t"}},
      {"trend twice in one MODEL",
       [](LayoutModel& m) {
         m.trend("t", kSspTrendRandomWalk);
         m.model("y", {"t", "t"});
       },
       -1,
       15,
       {"t"}},
      {"parameter-dependent start variable",
       [](LayoutModel& m) {
         m.setParms({"theta"});
         m.trend("t", kSspTrendRandomWalk);
         SspModelDecl& y = m.model("y", {"t"});
         y.distribute = 1;
         y.startVariable = m.sym("theta");
       },
       kEnded3000,
       21,
       {"y"}},
  };
  for (const Case& k : cases) {
    LayoutModel m;
    k.build(m);
    EXPECT_EQ(m.layout(), k.result) << k.label;
    EXPECT_TRUE(m.logged(k.message, k.arguments)) << k.label;
  }
}

// A COMP may name a TREND's state by the trend's name and "_STATE_" in any letter case; unused,
// it is linked to the trend with the trend's width and diffuse count.
TEST(SsmLayoutChecks, TrendStateReference) {
  LayoutModel m;
  m.trend("t", kSspTrendLocalLinear);
  m.comp("c", "t_sTaTe_");
  m.model("y", {"t"});
  ASSERT_EQ(m.layout(), 0);
  const SspCompDecl& c = m.comps[0];
  EXPECT_EQ(c.isTrend, 1);
  EXPECT_EQ(c.blockIndex, 0);
  EXPECT_EQ(c.blockWidth, 2);
  EXPECT_EQ(c.blockDiffuseCount, 2);
  EXPECT_EQ(c.used, 0);
}

// A general 2 x 2 block with a full transition of program symbols t1..t4. Before the last trial
// run every transition symbol holds the marker .A; the program assigned t2 and t3 (positions 1
// and 2 of the row-major list), so the row-by-row list is (1, 2) and the column-by-column list
// (2, 1) (column 0 holds position 2, column 1 position 1). When the program assigns none, the
// transition is zero: form 0, no elements, no non-zeros, component code 100.
TEST(SsmLayoutChecks, AssignedTransitionElements) {
  const double marker = rtMissingFromChar(u'a');
  for (const bool assigned : {true, false}) {
    LayoutModel m;
    SspStateDecl& s = m.state("s", 2, kSspStateGeneral);
    s.tForm = kSspFormFull;
    s.tElementCount = 4;
    s.tSymbols = m.list({"t1", "t2", "t3", "t4"});
    for (int32_t k = 0; k < 4; ++k) *s.tSymbols.items[k]->value = marker;
    if (assigned) {
      *s.tSymbols.items[1]->value = 0.5;
      *s.tSymbols.items[2]->value = 0.0;  // an assigned zero counts as assigned
    }
    s.cov.form = kSspFormIdentity;
    s.cov.freeElements = 1;
    m.comp("c", "s");
    m.model("y", {"c"});
    ASSERT_EQ(m.layout(), 0);
    const SspStateDecl& d = m.states[0];
    if (assigned) {
      ASSERT_EQ(d.listedTransitionCount, 2);
      EXPECT_EQ(d.listedTransitionPositions[0][0], 1);
      EXPECT_EQ(d.listedTransitionPositions[0][1], 2);
      EXPECT_EQ(d.listedTransitionPositions[1][0], 2);
      EXPECT_EQ(d.listedTransitionPositions[1][1], 1);
      EXPECT_EQ(d.listedTransitionPositions[2][0], 0);
      EXPECT_EQ(d.tForm, kSspFormFull);
      EXPECT_EQ(d.transitionNonZeros, 4);
      EXPECT_EQ(d.kindCode, 0);
    } else {
      EXPECT_EQ(d.listedTransitionCount, 0);
      EXPECT_EQ(d.tForm, kSspFormNone);
      EXPECT_EQ(d.tElementCount, 0);
      EXPECT_EQ(d.tValuesFixed, 1);
      EXPECT_EQ(d.transitionNonZeros, 0);
      EXPECT_EQ(d.kindCode, 100);
    }
    // Symbols that move with no parameter and no observation: the transition is fixed.
    EXPECT_EQ(d.transitionParameterFree, 1);
    EXPECT_EQ(d.transitionConstant, 1);
    EXPECT_EQ(d.tValuesFixed, 1);
  }
}

// A scalar transition with one assigned symbol lists every diagonal position (count = width,
// all entries symbol 0).
TEST(SsmLayoutChecks, ScalarTransitionListsWidth) {
  LayoutModel m;
  SspStateDecl& s = m.state("s", 3, kSspStateGeneral);
  s.tForm = kSspFormIdentity;
  s.tElementCount = 1;
  s.tSymbols = m.list({"phi"});
  *s.tSymbols.items[0]->value = 0.7;
  m.comp("c", "s");
  m.model("y", {"c"});
  ASSERT_EQ(m.layout(), 0);
  const SspStateDecl& d = m.states[0];
  ASSERT_EQ(d.listedTransitionCount, 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(d.listedTransitionPositions[0][k], 0);
  EXPECT_EQ(d.transitionNonZeros, 3);
}

// A sparse pattern of a full 2 x 2 transition: pattern (0 101 / 2 0) lists positions 1 and 2
// row by row (marks 1, 0) and 2, 1 column by column (marks 0, 1). A missing pattern value gives
// message 57; a parameter-dependent one message 60; both stop the layout with -1.
TEST(SsmLayoutChecks, SparsePattern) {
  struct Case {
    double second;
    bool parameter;
    int32_t result, message;
  };
  const Case cases[] = {
      {101.0, false, 0, 0}, {rtMissingFromChar(u'.'), false, -1, 57}, {101.0, true, -1, 60}};
  for (const Case& k : cases) {
    LayoutModel m;
    m.setParms({"theta"});
    SspStateDecl& s = m.state("s", 2, kSspStateGeneral);
    s.tForm = kSspFormFull;
    s.tElementCount = 4;
    s.tSymbols = m.list({"t1", "t2", "t3", "t4"});
    s.tSparseSymbols = m.list({"p1", k.parameter ? "theta" : "p2", "p3", "p4"});
    *m.sym("p1")->value = 0.0;
    *m.sym("p2")->value = k.second;
    *m.sym("theta")->value = k.second;
    *m.sym("p3")->value = 2.0;
    *m.sym("p4")->value = 0.0;
    m.comp("c", "s");
    m.model("y", {"c"});
    EXPECT_EQ(m.layout(), k.result);
    if (k.result != 0) {
      EXPECT_TRUE(m.logged(k.message, {k.parameter ? "theta" : "p2", "s"}));
      continue;
    }
    const SspStateDecl& d = m.states[0];
    ASSERT_EQ(d.listedTransitionCount, 2);
    EXPECT_EQ(d.listedTransitionPositions[0][0], 1);
    EXPECT_EQ(d.listedTransitionPositions[0][1], 2);
    EXPECT_EQ(d.listedTransitionPositions[1][0], 2);
    EXPECT_EQ(d.listedTransitionPositions[1][1], 1);
    EXPECT_EQ(d.listedTransitionPositions[2][0], 1);
    EXPECT_EQ(d.listedTransitionPositions[2][1], 0);
    EXPECT_EQ(d.listedTransitionPositions[3][0], 0);
    EXPECT_EQ(d.listedTransitionPositions[3][1], 1);
  }
}

// Classification: a parameter in the transition clears its parameter-free flag but keeps the
// model's transition constant; a data-set variable in the covariance makes the covariances vary
// (covTimeVarying 1); a parameter-dependent trend variance counts as a parameter-dependent
// value, not an element parameter; an irregular variance that is the parameter gets dependency
// arrays of length 1.
TEST(SsmLayoutChecks, ParameterAndObservationDependence) {
  LayoutModel m;
  m.setParms({"theta"});
  SspStateDecl& s = m.state("s", 1, kSspStateGeneral);
  s.tForm = kSspFormIdentity;
  s.tElementCount = 1;
  s.tSymbols = m.list({"theta"});
  *m.sym("theta")->value = 0.5;
  s.cov.form = kSspFormIdentity;
  s.cov.symbols = m.list({"q"});
  m.fake.dataVariable("q");
  m.comp("c", "s");
  SspTrendDecl& t = m.trend("t", kSspTrendRandomWalk);
  t.varianceSymbol = m.sym("theta");
  SspIrregDecl& e = m.irreg("e");
  e.varianceSymbol = m.sym("theta");
  m.model("y", {"c", "t", "e"});
  ASSERT_EQ(m.layout(), 0);
  const SspStateDecl& d = m.states[0];
  EXPECT_EQ(d.transitionParameterFree, 0);
  EXPECT_EQ(d.transitionConstant, 1);
  EXPECT_EQ(d.tValuesFixed, 0);
  EXPECT_EQ(d.covariancesConstant, 0);
  EXPECT_EQ(d.cov.valuesFixed, 0);
  EXPECT_EQ(m.context.model.covTimeVarying, 1);
  EXPECT_EQ(m.context.model.transTimeVarying, 0);
  EXPECT_EQ(m.trends[0].parameterDependentValues, 1);
  EXPECT_EQ(m.trends[0].elementParameterCount, 0);
  EXPECT_EQ(m.irregs[0].dependencyCount, 1);
  EXPECT_NE(m.irregs[0].dependencies[0], nullptr);
  EXPECT_EQ(m.irregs[0].freeVariance, 0);
  EXPECT_EQ(m.context.model.parmBlockCount, 1);
  EXPECT_EQ(m.context.model.elementParmCount, 0);
  EXPECT_EQ(m.context.model.totalParmCount, 1);
}

}  // namespace

namespace {

// A full transition of width 70000 has 70000^2 = 4.9e9 non-zeros, beyond 32 bits: the count is
// not wrapped into a small or negative number; the step ends as out of memory (1016).
TEST(SsmLayoutChecks, CountBeyond32BitsEndsStep) {
  LayoutModel m;
  SspStateDecl& s = m.state("s", 70000, kSspStateGeneral);
  s.tForm = kSspFormFull;
  s.tValuesFixed = 1;
  m.comp("c", "s");
  m.model("y", {"c"});
  EXPECT_EQ(m.layout(), 10000 + kSspEndNoMemory);
}

}  // namespace
