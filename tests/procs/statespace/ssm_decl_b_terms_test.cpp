// The COMP, IRREGULAR and DEPLAG statements and the lag index built from the DEPLAG declarations
// and the MODEL responses: records, marks, name lists and the messages of the edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "fake_compiler_decl_b.h"
#include "procs/statespace/handlers/comp_statement.h"
#include "procs/statespace/handlers/deplag_statement.h"
#include "procs/statespace/handlers/irreg_statement.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/handlers/trend_statement.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;
using decl_b::kEndedWith2000;
using decl_b::kEndedWith3000;
using decl_b::Step;

// Runs the handlers in the front end's order: IRREG, STATE, TREND, COMP, DEPLAG.
int32_t runComponents(Step& step) {
  // The loop stops at the first handler that returns a nonzero result, so later statements stay
  // unhandled and the caller sees the code of the statement that ended the step. STATE and TREND
  // come before COMP because a component's right side is looked up among their declarations.
  for (auto handler :
       {sspHandleIrreg, sspHandleState, sspHandleTrend, sspHandleComp, sspHandleDeplag})
    if (const int32_t result = step.run(handler); result != 0) return result;
  return 0;
}

// A null pointer becomes an empty vector, so an unset array fails a comparison with a nonempty
// list instead of being read. The count is taken on trust and must not exceed the array's length.
std::vector<int32_t> ints(const int32_t* values, int32_t count) {
  return values == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(values, values + count);
}
std::vector<double> doubles(const double* values, int32_t count) {
  return values == nullptr ? std::vector<double>{} : std::vector<double>(values, values + count);
}

TEST(SspDeclBCompTest, ComponentsOfStatesAndTrends) {
  Step step;
  step.read(
      "STATE s(3); TREND t(LL);"
      "COMP c1 = s[2] * (0.5);"
      "COMPONENT c2(3) = (a b c) * s;"
      "RTERM c3 = t_STATE_(1);"
      "COMP c4 = (-1.5) * t_state_ / PRINT=(SMOOTH FILTER);"
      "COMP c5 = s;");
  // ASSERT rather than EXPECT here and on the count, because the lines below index five records.
  ASSERT_EQ(runComponents(step), 0) << step.logText();
  ASSERT_EQ(step.decls.decls.compDeclCount, 5);
  const SspCompDecl* d = step.decls.decls.compDecls;
  EXPECT_EQ(sspSymbolName(d[0].stateSymbol), "s");
  // The subscript is kept 1-based, as written: s[2] gives element 2. A component of the whole
  // state, such as c2, has element 0.
  EXPECT_EQ(d[0].element, 2);
  EXPECT_EQ(d[0].coefficientCount, 1);
  EXPECT_EQ(doubles(d[0].coefficientValues, 1), (std::vector<double>{0.5}));
  // c1 has no number after its name and gets width 1; c2(3) gets width 3.
  EXPECT_EQ(d[0].blockWidth, 1);
  EXPECT_EQ(d[1].blockWidth, 3);
  EXPECT_EQ(d[1].element, 0);
  EXPECT_EQ(decl_b::FakeCompiler::names(d[1].coefficientSymbols),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(d[1].coefficientCount, 3);
  // A TREND's state, the suffix in any letter case; the state name becomes declared.
  EXPECT_EQ(sspSymbolName(d[2].stateSymbol), "t_STATE_");
  // A subscript in parentheses works like one in brackets: t_STATE_(1) gives element 1.
  EXPECT_EQ(d[2].element, 1);
  EXPECT_NE(step.fake.symbol("t_STATE_")->attribute28 & kSspMarkDeclared, 0);
  EXPECT_EQ(doubles(d[3].coefficientValues, 1), (std::vector<double>{-1.5}));
  EXPECT_EQ(d[3].printSmooth, 1);
  EXPECT_EQ(d[3].printFilter, 1);
  // With no coefficient list the count stays 0; no implicit coefficient of 1 is stored.
  EXPECT_EQ(d[4].coefficientCount, 0);
  EXPECT_EQ(decl_b::FakeCompiler::names(step.decls.decls.compNames),
            (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  EXPECT_EQ(step.fake.symbol("c2")->attribute28 & kSspMarkTermCapable, kSspMarkTermCapable);
}

TEST(SspDeclBCompTest, NamesTheProgramDoesNotUseAreDefined) {
  // The compiler knows only the names it has seen; the others are defined, still missing.
  Step step;
  step.fake.createOnFind = false;
  step.read("STATE s; COMP c = (a) * s[1]; IRREG e VARIANCE=v;");
  ASSERT_EQ(runComponents(step), 0) << step.logText();
  // Each name is defined once, however often it appears: s occurs in both STATE and COMP but
  // counts once.
  EXPECT_EQ(step.fake.defined, 5);  // s, c, a, e, v
  const HostProgramSymbol* a = step.decls.decls.compDecls[0].coefficientSymbols.items[0];
  EXPECT_EQ(sspSymbolName(a), "a");
  EXPECT_TRUE(rtIsMissing(*a->value));
  EXPECT_EQ(sspSymbolName(step.decls.decls.irregDecls[0].varianceSymbol), "v");
}

TEST(SspDeclBCompTest, RefusedComponents) {
  struct Case {
    const char* statements;
    int32_t end;
    int32_t message;
    std::vector<std::string> arguments;
  };
  // In the first case s[2] selects a single element, so one coefficient is allowed and two are
  // given, hence the arguments 1 and 2. The list (1 a) mixes a number with a name and gets message
  // 206, not the count message 214.
  const Case cases[] = {
      {"STATE s(3); COMP c = (0.5 0.2) * s[2];", kEndedWith3000, 214, {"c", "1", "2"}},
      {"STATE s; COMP c = nowhere;", kEndedWith3000, 204, {"COMPONENT"}},
      {"TREND t; COMP c = u_state_;", kEndedWith3000, 204, {"COMPONENT"}},
      // The name before the suffix is compared as written.
      {"TREND t; COMP c = T_state_;", kEndedWith3000, 204, {"COMPONENT"}},
      {"STATE s; COMP c = x;", kEndedWith3000, 204, {"COMPONENT"}},
      {"STATE s; COMP c = (1 a) * s;", kEndedWith3000, 206, {"COMPONENT", "1"}},
      {"STATE s; COMP s2 = s; COMP s2 = s;", kEndedWith3000, 205, {"COMPONENT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    // A fresh Step for each case keeps declarations and log entries from one case out of the next.
    Step step;
    // x exists as a data variable, so COMP c = x is refused because x is not a state, not because
    // the name is unknown.
    step.fake.dataVariable("x");
    step.read(c.statements);
    EXPECT_EQ(runComponents(step), c.end);
    EXPECT_TRUE(step.logged(c.message, c.arguments)) << step.logText();
  }
  // A body that does not read as a component is a syntax error.
  Step syntax;
  syntax.read("STATE s; COMP c = s * 2;");
  EXPECT_EQ(runComponents(syntax), kEndedWith2000);
  EXPECT_EQ(syntax.log.size(), 1u);
}

TEST(SspDeclBIrregTest, VariancesAndMarks) {
  Step step;
  step.read("IRREGULAR e1 VARIANCE=0.5 PRINT=SMOOTH; IRREG e2; IRREG e3 VAR=v;");
  ASSERT_EQ(runComponents(step), 0) << step.logText();
  ASSERT_EQ(step.decls.decls.irregDeclCount, 3);
  const SspIrregDecl* d = step.decls.decls.irregDecls;
  // ASSERT guards the dereference on the next line. A numeric variance is stored through this
  // pointer and marked fixed, whereas a name goes to varianceSymbol, as for e3.
  ASSERT_NE(d[0].varianceValue, nullptr);
  EXPECT_EQ(*d[0].varianceValue, 0.5);
  EXPECT_EQ(d[0].varianceFixed, 1);
  EXPECT_EQ(d[0].printSmooth, 1);
  // Without VARIANCE= the variance is free.
  EXPECT_EQ(d[1].varianceValue, nullptr);
  EXPECT_EQ(d[1].varianceSymbol, nullptr);
  EXPECT_EQ(d[1].varianceFixed, 0);
  EXPECT_EQ(sspSymbolName(d[2].varianceSymbol), "v");
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].elementCount, 1);
    // Comparing the masked value with both marks requires both to be set; a test for nonzero would
    // pass with just one.
    EXPECT_EQ(d[i].name->attribute28 & (kSspMarkDeclared | kSspMarkTermCapable),
              kSspMarkDeclared | kSspMarkTermCapable);
  }
  // The hidden form is the same statement.
  EXPECT_EQ(decl_b::FakeCompiler::names(step.decls.decls.irregNames),
            (std::vector<std::string>{"e1", "e2", "e3"}));

  // A given variance must be strictly positive: zero is refused with the same message as a
  // negative number.
  for (const char* bad : {"IRREG e VARIANCE=0;", "IRREG e VARIANCE=-2;"}) {
    SCOPED_TRACE(bad);
    Step refused;
    refused.read(bad);
    EXPECT_EQ(runComponents(refused), kEndedWith3000);
    EXPECT_TRUE(refused.logged(245, {"e"}));
  }
}

TEST(SspDeclBDeplagTest, LagsAndCoefficients) {
  Step step;
  // The response and the lagged variables must be data variables before the statement is handled,
  // otherwise DEPLAG ends with message 30.
  step.fake.dataVariable("y1");
  step.fake.dataVariable("y2");
  step.read(
      "DEPLAG d1(y1) y1(LAGS=(3 1) VAL=(0.3 0.1)) y2(LAGS=2);"
      "DEPLAG d2(y2) y1(LAG=(12, 2) COEFF=(b12 b2));");
  ASSERT_EQ(runComponents(step), 0) << step.logText();
  ASSERT_EQ(step.decls.decls.deplagDeclCount, 2);
  const SspDeplagDecl& d1 = step.decls.decls.deplagDecls[0];
  EXPECT_EQ(sspSymbolName(d1.response), "y1");
  EXPECT_EQ(decl_b::FakeCompiler::names(d1.laggedVariables),
            (std::vector<std::string>{"y1", "y2"}));
  // LAGS=(3 1) is stored ascending, its coefficients permuted to match.
  EXPECT_EQ(ints(d1.lagLists[0], d1.lagCounts[0]), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(doubles(d1.coefficientValues[0], 2), (std::vector<double>{0.1, 0.3}));
  EXPECT_EQ(d1.valuesGiven[0], 1);
  EXPECT_EQ(d1.estimated[0], 0);
  EXPECT_EQ(d1.largestLag[0], 3);
  // A bare LAGS=2 means every lag from 1 to 2, whereas a parenthesized list names exactly the lags
  // it contains.
  EXPECT_EQ(ints(d1.lagLists[1], d1.lagCounts[1]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(d1.estimated[1], 2);
  const SspDeplagDecl& d2 = step.decls.decls.deplagDecls[1];
  EXPECT_EQ(ints(d2.lagLists[0], 2), (std::vector<int32_t>{2, 12}));
  // Names are permuted together with their lags, just like numbers: b2 stays with lag 2 and b12
  // with lag 12 after sorting.
  EXPECT_EQ(decl_b::FakeCompiler::names(d2.coefficientSymbols[0]),
            (std::vector<std::string>{"b2", "b12"}));
  EXPECT_EQ(d2.largestLag[0], 12);
  EXPECT_EQ(step.fake.symbol("d2")->attribute28 & kSspMarkTermCapable, kSspMarkTermCapable);
}

TEST(SspDeclBDeplagTest, RefusedDeplags) {
  struct Case {
    const char* statement;
    int32_t message;
    std::vector<std::string> arguments;
  };
  // In the second case LAGS=2 expands to lags 1 and 2, so two coefficients are needed and one is
  // given: arguments 1 and 2. The last two cases use p, which is not a data variable, first as the
  // response and then as the lagged variable.
  const Case cases[] = {
      {"DEPLAG d(y) y(LAGS=(2 2));", 34, {"d"}},
      {"DEPLAG d(y) y(LAGS=2 VAL=(0.5));", 32, {"1", "2"}},
      {"DEPLAG d(y) y(VAL=(0.5));", 31, {}},
      {"DEPLAG d(p) y(LAGS=1);", 30, {"p"}},
      {"DEPLAG d(y) p(LAGS=1);", 30, {"p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Step step;
    step.fake.dataVariable("y");
    step.read(c.statement);
    EXPECT_EQ(runComponents(step), kEndedWith3000);
    EXPECT_TRUE(step.logged(c.message, c.arguments)) << step.logText();
  }
}

// The MODEL responses the lag index builder reads: the listed symbols, in order, one MODEL each.
struct Responses {
  std::vector<HostProgramSymbol*> items;
  // The context receives a pointer into items, not a copy. This object must outlive each use of
  // the context's responses, and items must not grow after the call.
  void setIn(SspContext& context) {
    context.decls.modelCount = static_cast<int32_t>(items.size());
    context.decls.responseSymbols.count = context.decls.modelCount;
    context.decls.responseSymbols.items = items.data();
  }
};

TEST(SspDeclBDeplagTest, LagIndexByResponse) {
  Step step;
  Responses responses;
  responses.items = {step.fake.dataVariable("y1"), step.fake.dataVariable("y2"),
                     step.fake.dataVariable("y3")};
  // d2 is declared before d1, so declaration order differs from response order (y1 is 0, y2 is 1,
  // y3 is 2) and a mix-up of the two indices shows.
  step.read(
      "DEPLAG d2(y2) y1(LAGS=(1 4) VAL=(0.5 0.25)) y2(LAGS=3);"
      "DEPLAG d1(y1) y1(LAGS=2) y3(LAGS=(6) VAL=(c6));");
  ASSERT_EQ(runComponents(step), 0) << step.logText();
  // The responses must be set before the index is built, since lagged names are resolved to
  // positions among them.
  ASSERT_EQ(step.run([&](SspContext& context) {
    responses.setIn(context);
    sspBuildDeplagIndex(context);
    return 0;
  }),
            0)
      << step.logText();
  const SspDeplagIndex& x = *step.decls.decls.deplagIndex;
  EXPECT_EQ(step.decls.decls.deplagIndexedCount, 2);
  EXPECT_EQ(step.decls.decls.deplagDecls[0].responseIndex, 1);
  EXPECT_EQ(ints(step.decls.decls.deplagDecls[1].laggedResponseIndices, 2),
            (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(step.decls.decls.deplagDecls[0].resolved, 1);
  ASSERT_EQ(x.n, 3);
  // y3 has no DEPLAG of its own, yet it takes part because d1 uses its lags; its deplagName stays
  // null.
  EXPECT_EQ(ints(x.takesPart, 3), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(sspSymbolName(x.deplagName[0]), "d1");
  EXPECT_EQ(sspSymbolName(x.deplagName[1]), "d2");
  EXPECT_EQ(x.deplagName[2], nullptr);
  // [r][q] at r*3 + q: the lags of response q in the DEPLAG of response r.
  EXPECT_EQ(ints(x.lagCount, 9), (std::vector<int32_t>{2, 0, 1, 2, 3, 0, 0, 0, 0}));
  // Cell 2 is y3 in d1: LAGS=(6) is a single lag, so its count is 1 while its largest lag is 6.
  EXPECT_EQ(ints(x.largestLag, 9), (std::vector<int32_t>{2, 0, 6, 4, 3, 0, 0, 0, 0}));
  EXPECT_EQ(ints(x.valuesGiven, 9), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0, 0}));
  // This is a flag, not a count: cell 0 has two lags without VAL= and cell 4 has three, and both
  // hold 1.
  EXPECT_EQ(ints(x.estimated, 9), (std::vector<int32_t>{1, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(ints(x.symbolsGiven, 9), (std::vector<int32_t>{0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(doubles(x.coefficientValues[3], 2), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(ints(x.lagLists[3], 2), (std::vector<int32_t>{1, 4}));
  // Cell 3 has lags and gets an array of state indices; cell 1 has none and stays null.
  EXPECT_NE(x.lagStateIndices[3], nullptr);
  EXPECT_EQ(x.lagStateIndices[1], nullptr);
  EXPECT_EQ(sspSymbolName(x.coefficientSymbols[2][0]), "c6");
  // Largest lag used of q over every r; estimated and all lag terms of r.
  EXPECT_EQ(ints(x.largestLagUsed, 3), (std::vector<int32_t>{4, 3, 6}));
  // For y1, d1 estimates two coefficients; the named c6 is not counted here but does count as a
  // lag term, giving 3. For y2, the three lags of y2 are estimated and the two given values bring
  // the terms to 5.
  EXPECT_EQ(ints(x.estimatedCount, 3), (std::vector<int32_t>{2, 3, 0}));
  EXPECT_EQ(ints(x.lagTermCount, 3), (std::vector<int32_t>{3, 5, 0}));
}

TEST(SspDeclBDeplagTest, LagIndexRefusals) {
  struct Case {
    const char* statements;
    int32_t message;
    std::vector<std::string> arguments;
  };
  // Message 248 names the DEPLAG, not the variable that is no response. The third case has two
  // DEPLAG statements for one response, and the fourth uses the response y2 as a coefficient name.
  const Case cases[] = {
      {"DEPLAG d(other) y1(LAGS=1);", 248, {"d"}},
      {"DEPLAG d(y1) other(LAGS=1);", 248, {"d"}},
      {"DEPLAG d(y1) y1(LAGS=1); DEPLAG e(y1) y2(LAGS=1);", 35, {"d", "e"}},
      {"DEPLAG d(y1) y1(LAGS=1 VAL=(y2));", 249, {"y2", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    Step step;
    Responses responses;
    responses.items = {step.fake.dataVariable("y1"), step.fake.dataVariable("y2")};
    // other is a data variable without a MODEL, so the DEPLAG handler accepts it and only the
    // index builder can refuse it.
    step.fake.dataVariable("other");
    step.read(c.statements);
    ASSERT_EQ(runComponents(step), 0) << step.logText();
    // The lambda itself returns 0, so the expected end code can only come from the builder ending
    // the step.
    EXPECT_EQ(step.run([&](SspContext& context) {
      responses.setIn(context);
      sspBuildDeplagIndex(context);
      return 0;
    }),
              kEndedWith3000);
    EXPECT_TRUE(step.logged(c.message, c.arguments)) << step.logText();
  }

  // Without DEPLAG statements there is nothing to index.
  Step none;
  Responses responses;
  responses.items = {none.fake.dataVariable("y1")};
  none.read("IRREG e;");
  ASSERT_EQ(runComponents(none), 0);
  responses.setIn(none.context());
  sspBuildDeplagIndex(none.context());
  EXPECT_EQ(none.decls.decls.deplagDeclCount, 0);
  EXPECT_EQ(none.decls.decls.deplagDecls, nullptr);
  // The index stays null when there are no DEPLAG statements, so code that reads it has to test
  // the pointer first.
  EXPECT_EQ(none.decls.decls.deplagIndex, nullptr);
}

}  // namespace
