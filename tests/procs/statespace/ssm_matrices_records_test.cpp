// System matrices from declaration records that the STATE and TREND handlers made of written
// statements (the layout's fields, used flags and widths, set by hand as the layout would): the
// fillers read the handlers' forms, values and options as the handlers leave them. Expected
// matrices are written out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fake_compiler_decl_b.h"
#include "host/platform/host_impl.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/handlers/trend_statement.h"
#include "procs/statespace/model/system_assembly.h"

namespace {

using namespace ssm;

struct Assembled {
  HostPool* pool = host::createPool("step");
  SspContext c{};
  std::vector<SspElementParm> parms;
  std::vector<double> values;
  ~Assembled() { pool->release(pool); }

  int32_t run(decl_b::Step& step, int32_t elementParms) {
    c.host = &step.host;
    const SspCompilerRef compiler = step.fake.ref();
    c.compiler = compiler.compiler;
    c.compilerOps = compiler.ops;
    c.stepPool = pool;
    c.decls.stateDeclCount = step.decls.decls.stateDeclCount;
    c.decls.stateDecls = step.decls.decls.stateDecls;
    c.decls.trendDeclCount = step.decls.decls.trendDeclCount;
    c.decls.trendDecls = step.decls.decls.trendDecls;
    parms.assign(static_cast<size_t>(elementParms), SspElementParm{});
    values.assign(static_cast<size_t>(elementParms), 0.0);
    c.model.elementParmCount = c.model.totalParmCount = elementParms;
    c.model.elementParms = parms.data();
    c.model.elementValues = values.data();
    return sspAssembleSystem(c, compiler);
  }
  double T(int32_t i, int32_t j) const {
    const SparseRowSlot& row = c.model.transition->rowTable[i];
    for (int32_t e = 0; e < row.count; ++e)
      if (row.first[e].column == j) return row.first[e].value;
    return 0.0;
  }
  double packed(const double* p, int32_t i, int32_t j) const {
    return i >= j ? p[i * (i + 1) / 2 + j] : p[j * (j + 1) / 2 + i];
  }
};

// A general block T=(0.5 0 0.1 0.4) COV=(1 0.5 0.5 2), a cycle with RHO=0.5 PERIOD=8 and COV=(2),
// and a season of length 4 with COV=(0.5), one after the other (states 0-1, 2-3, 4-6):
//   T block 0 = [0.5 0; 0.1 0.4] (three entries: the zero is not stored),
//   T block 1 = 0.5 [cos(pi/4) sin(pi/4); -sin(pi/4) cos(pi/4)],
//   T block 2 = [0 1 0; -1 0 0; 0 0 -1];
//   Q = blockdiag([1 0.5; 0.5 2], 2 I, 0.5 I); P0 of the cycle = 2 / (1 - 0.25) = 8/3.
TEST(SspMatricesRecords, StateBlocksFromStatements) {
  decl_b::Step step;
  step.read(
      "STATE g(2) T=(0.5 0 0.1 0.4) COV=(1 0.5 0.5 2);"
      "STATE c TYPE=CYCLE(RHO=0.5 PERIOD=8) COV=(2);"
      "STATE s TYPE=SEASON(LENGTH=4) COV=(0.5);");
  ASSERT_EQ(step.run(sspHandleState), 0) << step.logText();
  SspStateDecl* d = step.decls.decls.stateDecls;
  const int32_t widths[] = {2, 2, 3};
  for (int32_t k = 0; k < 3; ++k) {
    d[k].used = 1;
    d[k].width = widths[k];
    d[k].diffuseCount = k == 2 ? 3 : 0;
  }
  d[1].periodFixed = 1;  // the layout fixes a period given as a number
  Assembled a;
  a.c.model.stateDim = 7;
  a.c.model.augDim = 3;
  a.c.model.transNonzeroCount = 4 + 4 + 5;
  ASSERT_EQ(a.run(step, 0), 0) << step.logText();
  EXPECT_DOUBLE_EQ(a.T(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(a.T(0, 1), 0.0);
  EXPECT_DOUBLE_EQ(a.T(1, 0), 0.1);
  EXPECT_DOUBLE_EQ(a.T(1, 1), 0.4);
  EXPECT_EQ(a.c.model.transition->rowTable[0].count, 1);
  const double c = 0.5 * std::cos(std::numbers::pi / 4);
  EXPECT_NEAR(a.T(2, 2), c, 1e-15);
  EXPECT_NEAR(a.T(2, 3), c, 1e-15);
  EXPECT_NEAR(a.T(3, 2), -c, 1e-15);
  EXPECT_NEAR(a.T(4, 5), 1.0, 1e-15);
  EXPECT_NEAR(a.T(5, 4), -1.0, 1e-15);
  EXPECT_NEAR(a.T(4, 4), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(a.T(6, 6), -1.0);
  const double* Q = a.c.model.disturbanceCov;
  EXPECT_DOUBLE_EQ(a.packed(Q, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(a.packed(Q, 1, 0), 0.5);
  EXPECT_DOUBLE_EQ(a.packed(Q, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(a.packed(Q, 2, 2), 2.0);
  EXPECT_DOUBLE_EQ(a.packed(Q, 3, 3), 2.0);
  EXPECT_DOUBLE_EQ(a.packed(Q, 3, 2), 0.0);
  for (int32_t i = 4; i < 7; ++i) EXPECT_DOUBLE_EQ(a.packed(Q, i, i), 0.5);
  EXPECT_NEAR(a.packed(a.c.model.initialCov, 2, 2), 8.0 / 3.0, 1e-15);
  EXPECT_NEAR(a.packed(a.c.model.initialCov, 3, 3), 8.0 / 3.0, 1e-15);
  EXPECT_DOUBLE_EQ(a.c.model.diffuseLoading[4 * 3 + 0], 1.0);
  EXPECT_DOUBLE_EQ(a.c.model.diffuseLoading[6 * 3 + 2], 1.0);
}

// TREND ARMA(P=1 Q=1) with AR=(0.5) MA=(0.4) VARIANCE=1.5: the same closed form as the hand-built
// ARMA(1,1) test (x_t = 0.5 x_(t-1) + e_t - 0.4 e_(t-1)): T = [0 1; 0 0.5],
// Q = 1.5 [1 0.1; 0.1 0.01], P0 = [1.52 0.16; 0.16 0.02].
TEST(SspMatricesRecords, ArmaTrendFromStatement) {
  decl_b::Step step;
  step.read("TREND a(ARMA(P=1 AR=(0.5) Q=1 MA=(0.4))) VARIANCE=1.5;");
  ASSERT_EQ(step.run(sspHandleTrend), 0) << step.logText();
  SspTrendDecl& t = step.decls.decls.trendDecls[0];
  ASSERT_EQ(t.kind, kSspTrendArma);
  ASSERT_EQ(t.armaTerms[0].stateSpan, 2);
  t.used = 1;
  t.width = 2;
  t.diffuseCount = 0;
  t.varianceFixed = 1;  // the layout fixes a variance given as a number
  Assembled a;
  a.c.model.stateDim = 2;
  a.c.model.transNonzeroCount = 6;
  ASSERT_EQ(a.run(step, 0), 0) << step.logText();
  EXPECT_DOUBLE_EQ(a.T(0, 1), 1.0);
  EXPECT_DOUBLE_EQ(a.T(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(a.T(1, 0), 0.0);
  EXPECT_NEAR(a.packed(a.c.model.disturbanceCov, 0, 0), 1.5, 1e-14);
  EXPECT_NEAR(a.packed(a.c.model.disturbanceCov, 1, 0), 0.15, 1e-14);
  EXPECT_NEAR(a.packed(a.c.model.disturbanceCov, 1, 1), 0.015, 1e-14);
  EXPECT_NEAR(a.packed(a.c.model.initialCov, 0, 0), 1.52, 1e-14);
  EXPECT_NEAR(a.packed(a.c.model.initialCov, 1, 0), 0.16, 1e-14);
  EXPECT_NEAR(a.packed(a.c.model.initialCov, 1, 1), 0.02, 1e-14);
}

}  // namespace
