// Derivative blocks over the host compiler itself: the program
//   rho = 1/(1+exp(-a)); v = exp(lv);
// with PARMS a lv gives a cycle its damping rho and its variance v. The blocks must ask the
// compiler for the derivative programs in order and store places that pick, from the values the
// compiler returns after a run, d rho/d a = rho (1 - rho) (the logistic function's derivative)
// and d v/d lv = exp(lv) (closed forms).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/state_layout.h"
#include "procs/statespace/statements/declaration_records.h"
#include "tests/host/compiler_fixture.h"

namespace {

using namespace ssm;

SspSymbolList listOf(std::vector<HostProgramSymbol*>& symbols) {
  SspSymbolList list{};
  list.count = static_cast<int32_t>(symbols.size());
  list.items = symbols.data();
  return list;
}

TEST(SsmLayoutCompiled, CycleDerivativesThroughTheCompiler) {
  compiler_test::CompiledStep step(
      "parms a lv; rho = 1/(1+exp(-a)); v = exp(lv); cyc = 0; cc = 0; y = 0;");
  ASSERT_TRUE(step.compiled()) << step.log();
  SspContext context{};
  context.host = step.compiler.host;
  context.compiler = &step.compiler;
  context.compilerOps = step.ops;
  context.stepPool = host::createPool("layout-compiled-test");
  std::vector<HostProgramSymbol*> parms = {step.symbol("a"), step.symbol("lv")};
  std::vector<HostProgramSymbol*> variance = {step.symbol("v")};
  std::vector<HostProgramSymbol*> terms = {step.symbol("cc")};
  std::vector<HostProgramSymbol*> compNames = {step.symbol("cc")};
  context.decls.parmSymbols = listOf(parms);

  SspStateDecl cycle{};
  cycle.name = step.symbol("cyc");
  cycle.kind = kSspStateCycle;
  cycle.width = cycle.seriesCount = 1;
  cycle.rhoSymbol = step.symbol("rho");
  double period = 12.0;
  cycle.periodValue = &period;
  cycle.periodFixed = 1;
  cycle.cov.form = kSspFormIdentity;
  cycle.cov.elementCount = 1;
  cycle.cov.symbols = listOf(variance);
  SspCompDecl comp{};
  comp.name = step.symbol("cc");
  comp.stateSymbol = cycle.name;
  SspModelDecl model{};
  model.response = step.symbol("y");
  model.terms = listOf(terms);
  context.decls.stateDeclCount = 1;
  context.decls.stateDecls = &cycle;
  context.decls.compDeclCount = 1;
  context.decls.compDecls = &comp;
  context.decls.compNames = listOf(compNames);
  context.decls.modelCount = 1;
  context.decls.modelDecls = &model;

  try {
    ASSERT_EQ(sspLayoutStateVector(context), 0);
    context.estimation.analyticDerivs = 1;
    ASSERT_EQ(sspBuildDerivBlocks(context), 0);
  } catch (const procs::ProcStepEnd& end) {
    FAIL() << "step ended with " << end.status << "\n" << step.log();
  }
  // The damping depends on a: no diffuse column, one cycle record of 4 transition entries.
  EXPECT_EQ(cycle.diffuseCount, 0);
  const SspBlock& a = context.model.parmBlocks[0];
  const SspBlock& lv = context.model.parmBlocks[1];
  ASSERT_EQ(a.cycleCount, 1);
  ASSERT_EQ(a.transCount, 4);
  // Block a prepares its transition (1), initial (2) and disturbance (3) covariance vectors;
  // block lv (v scaled by 2w = 2 elements) its initial (4) and disturbance (5) vectors.
  EXPECT_EQ(context.model.derivNumber, 6);
  ASSERT_EQ(lv.covListCount, 1);
  ASSERT_GE(lv.covLists[0].count, 1);

  step.value("a") = 0.3;
  step.value("lv") = -1.0;
  const HostRunResult run = step.run();
  ASSERT_EQ(run.status, 0);
  double rhoDerivative[1] = {0};
  ASSERT_EQ(step.ops->derivativeValues(&step.compiler, 1, rhoDerivative, 1), 0);
  const double rho = 1.0 / (1.0 + std::exp(-0.3));
  ASSERT_EQ(a.cycles[0].dampingLink, 0);
  EXPECT_EQ(a.cycles[0].periodLink, -1);
  EXPECT_NEAR(rhoDerivative[a.cycles[0].dampingLink], rho * (1.0 - rho), 1e-14);
  // The damping link of a's disturbance-covariance list picks the same derivative.
  ASSERT_EQ(a.covListCount, 1);
  EXPECT_EQ(a.covLists[0].dampingFlag, 1);
  double covDerivative[1] = {0};
  ASSERT_EQ(step.ops->derivativeValues(&step.compiler, 3, covDerivative, 1), 0);
  EXPECT_NEAR(covDerivative[a.covLists[0].dampingLink], rho * (1.0 - rho), 1e-14);
  double varianceDerivative[1] = {0};
  ASSERT_EQ(step.ops->derivativeValues(&step.compiler, 5, varianceDerivative, 1), 0);
  EXPECT_NEAR(varianceDerivative[lv.covLists[0].valueSymbols[0]], std::exp(-1.0), 1e-15);
  context.stepPool->release(context.stepPool);
}

}  // namespace
