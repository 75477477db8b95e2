// The layout of component records as the statement handlers leave them: the statements are
// parsed and handled (IRREG, STATE, TREND, COMP, in the front end's order), the MODEL record is
// written by hand, and the layout runs on the handled records. Expected places are worked out
// by hand in each test's comment.
#include <gtest/gtest.h>

#include <vector>

#include "fake_compiler_decl_b.h"
#include "host/platform/host_impl.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/handlers/comp_statement.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/handlers/irreg_statement.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/handlers/trend_statement.h"

namespace {

using namespace ssm;

// Handled component statements and one MODEL, laid out on a context of their own.
struct HandledModel {
  decl_b::Step step;
  SspContext context{};
  std::vector<SspModelDecl> models;
  std::vector<std::vector<HostProgramSymbol*>> termLists;

  explicit HandledModel(const std::string& statements) {
    step.read(statements);
    for (auto handler : {sspHandleIrreg, sspHandleState, sspHandleTrend, sspHandleComp})
      EXPECT_EQ(step.run(handler), 0) << step.logText();
    context.host = &step.host;
    const SspCompilerRef ref = step.fake.ref();
    context.compiler = ref.compiler;
    context.compilerOps = ref.ops;
    context.stepPool = host::createPool("layout-handled-test");
  }
  ~HandledModel() { context.stepPool->release(context.stepPool); }

  void model(const std::string& response, const std::vector<std::string>& terms) {
    termLists.reserve(8);
    termLists.emplace_back();
    for (const std::string& t : terms) termLists.back().push_back(step.fake.symbol(t));
    SspModelDecl& m = models.emplace_back();
    m.response = step.fake.dataVariable(response);
    m.terms.count = static_cast<int32_t>(terms.size());
    m.terms.items = termLists.back().data();
  }

  int32_t layout() {
    SspContext& d = step.decls;
    context.decls.stateDeclCount = d.decls.stateDeclCount;
    context.decls.stateNames = d.decls.stateNames;
    context.decls.stateDecls = d.decls.stateDecls;
    context.decls.trendDeclCount = d.decls.trendDeclCount;
    context.decls.trendNames = d.decls.trendNames;
    context.decls.trendDecls = d.decls.trendDecls;
    context.decls.compDeclCount = d.decls.compDeclCount;
    context.decls.compNames = d.decls.compNames;
    context.decls.compDecls = d.decls.compDecls;
    context.decls.irregDeclCount = d.decls.irregDeclCount;
    context.decls.irregNames = d.decls.irregNames;
    context.decls.irregDecls = d.decls.irregDecls;
    context.decls.modelCount = static_cast<int32_t>(models.size());
    context.decls.modelDecls = models.data();
    try {
      return sspLayoutStateVector(context);
    } catch (const procs::ProcStepEnd& end) {
      return 10000 + end.status;
    }
  }
};

// y = t + sc + cc + e with a trigonometric season of length 12 (width 11, states 0..10), a cycle
// with damping fixed at 1 and period 20 (width 2, both columns diffuse, states 11..12) and a
// local linear trend (states 13..14). stateDim 15 and augDim 11 + 2 + 2 = 15; non-zeros
// 21 + 4 + 3 = 28. Element parameters: the season and cycle variances (diagonal of one
// element each), the trend's two variances and the irregular's: 5.
TEST(SsmLayoutHandled, StructuralModelFromStatements) {
  HandledModel m(
      "TREND t(LL); STATE s TYPE=SEASON(LENGTH=12) COV(D); "
      "STATE c TYPE=CYCLE(RHO=1 PERIOD=20) COV(D); COMP sc = s; COMP cc = c; IRREG e;");
  m.model("y", {"t", "sc", "cc", "e"});
  ASSERT_EQ(m.layout(), 0) << m.step.logText();
  const SspContext& c = m.context;
  const SspStateDecl& season = c.decls.stateDecls[0];
  const SspStateDecl& cycle = c.decls.stateDecls[1];
  const SspTrendDecl& trend = c.decls.trendDecls[0];
  EXPECT_EQ(season.width, 11);
  EXPECT_EQ(season.firstStateIndex, 0);
  EXPECT_EQ(cycle.width, 2);
  EXPECT_EQ(cycle.diffuseCount, 2);
  EXPECT_EQ(cycle.dampingIsOne, 1);
  EXPECT_EQ(cycle.firstStateIndex, 11);
  EXPECT_EQ(cycle.firstAugmentationColumn, 11);
  EXPECT_EQ(trend.firstStateIndex, 13);
  EXPECT_EQ(trend.firstAugmentationColumn, 13);
  EXPECT_EQ(c.model.stateDim, 15);
  EXPECT_EQ(c.model.augDim, 15);
  EXPECT_EQ(c.model.transNonzeroCount, 28);
  EXPECT_EQ(c.model.elementParmCount, 5)
      << "season " << season.elementParameterCount << " cycle " << cycle.elementParameterCount
      << " trend " << trend.elementParameterCount;
  EXPECT_EQ(c.decls.cycleBlockCount, 1);
  EXPECT_EQ(c.decls.compDecls[1].blockWidth, 2);
}

// VARMA(1,1) of two series from its statement: width 2 * 2 = 4, non-zeros 2 (MA) + 4 (full AR)
// = 6, element parameters 3 (general 2 x 2 covariance) + 4 (AR) + 4 (MA) = 11; constant
// covariances keep it without diffuse columns. A second MODEL uses a random walk trend.
TEST(SsmLayoutHandled, VarmaFromStatements) {
  HandledModel m("STATE v(2) TYPE=VARMA(P=1 Q=1) COV(G); COMP vc = v; TREND t(RW);");
  m.model("y", {"vc"});
  m.model("z", {"t"});
  ASSERT_EQ(m.layout(), 0) << m.step.logText();
  const SspContext& c = m.context;
  const SspStateDecl& v = c.decls.stateDecls[0];
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.transitionNonZeros, 6);
  EXPECT_EQ(v.elementParameterCount, 11);
  EXPECT_EQ(v.diffuseCount, 0);
  EXPECT_EQ(c.decls.trendDecls[0].firstStateIndex, 4);
  EXPECT_EQ(c.decls.trendDecls[0].firstAugmentationColumn, 0);
  EXPECT_EQ(c.model.stateDim, 5);
  EXPECT_EQ(c.model.augDim, 1);
  EXPECT_EQ(c.model.elementParmCount, 12);
}

}  // namespace
