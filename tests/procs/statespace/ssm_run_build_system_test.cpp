// The stored-model system builder on hand-laid runs: a cycle's rotation for the spacing (in
// continuous and discrete time, and left alone when constant), the variance of an irregular
// carried in the state, and the build's refusals. Reference values: the closed forms
// 0.81 cos(pi/3) = 0.405, 0.81 sin(pi/3) = 0.7014805770653952, 0.9 cos(pi/6) =
// 0.7794228634059948, 0.9 sin(pi/6) = 0.45 (python3: math.cos, math.sin).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/stored/run_build_system.h"
#include "ssm_run_layout_fixture.h"
#include "tidemark/host/procedure_abi.h"

namespace {

using namespace ssm;
using run_layout_test::RunCase;

struct Built {
  std::vector<double> scratch;
  SspSystemBuilder builder;
  Built(RunCase& c) {
    scratch.assign(static_cast<size_t>(sspBuildSystemScratch(c.run.model)), 0.0);
    sspPrepareSystemBuilder(c.run, c.layout, c.inputs, scratch.data(),
                            static_cast<int64_t>(scratch.size()), builder);
  }
};

// One single-series cycle whose damping and period are built-in parameters.
void cycleCase(RunCase& c, int32_t continuous) {
  SspElement& cycle = c.element(kSspStateCycle, 2, 0);
  cycle.continuousTime = continuous;
  ASSERT_EQ(c.layOut(2, 0, 4, 2), 0);
  const SspElement& laid = c.run.model.stateRecords[0];
  ASSERT_GE(laid.rhoParm, 0);
  ASSERT_GE(laid.periodParm, 0);
  c.values[static_cast<size_t>(laid.rhoParm)] = 0.9;
  c.values[static_cast<size_t>(laid.periodParm)] = 12.0;
}

TEST(SsmRunBuildSystemTest, CycleRotationFollowsTheSpacing) {
  struct Case {
    int32_t continuous;
    double c, d;
  };
  for (const Case& k : {Case{1, 0.405, 0.7014805770653952}, Case{0, 0.7794228634059948, 0.45}}) {
    SCOPED_TRACE(k.continuous);
    RunCase c;
    cycleCase(c, k.continuous);
    Built b(c);
    ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 1, c.run, b.builder), 0);
    ASSERT_EQ(sspBuildSystem(3, 2.0, 0, 0, c.run, b.builder), 0);
    EXPECT_NEAR(c.t(0, 0), k.c, 1e-15);
    EXPECT_NEAR(c.t(0, 1), k.d, 1e-15);
    EXPECT_NEAR(c.t(1, 0), -k.d, 1e-15);
    EXPECT_NEAR(c.t(1, 1), k.c, 1e-15);
    // The cycle's transposed rows are written even when the build does not keep T' in step.
    EXPECT_NEAR(c.tt(0, 1), -k.d, 1e-15);
    EXPECT_NEAR(c.tt(1, 0), k.d, 1e-15);
  }
}

TEST(SsmRunBuildSystemTest, ConstantCycleKeepsTheLayoutValues) {
  RunCase c;
  SspElement& cycle = c.element(kSspStateCycle, 2, 0);
  cycle.rhoValue = 0.5;
  cycle.rhoFixed = 1;
  cycle.periodValue = 8.0;
  cycle.periodFixed = 1;
  ASSERT_EQ(c.layOut(2, 0, 4, 0), 0);
  Built b(c);
  // A marker in the layout's entry survives both builds.
  c.layout.system.transition->rowTable[0].first[0].value = 99.0;
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 1, c.run, b.builder), 0);
  ASSERT_EQ(sspBuildSystem(1, 2.0, 0, 1, c.run, b.builder), 0);
  EXPECT_EQ(c.t(0, 0), 99.0);
}

// The transposition check (DBCHECK TRANSCHECK): a build that keeps T' in step notes every
// entry where T' is not T's transpose; a build without T', or without the check, notes nothing.
TEST(SsmRunBuildSystemTest, TranspositionCheckNotesWhereTheTransposeDiffers) {
  struct Notes {
    ProcHost host{};
    std::vector<std::string> lines;
  } notes;
  notes.host.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
    reinterpret_cast<Notes*>(h)->lines.emplace_back(text);
  };
  RunCase c;
  SspElement& cycle = c.element(kSspStateCycle, 2, 0);
  cycle.rhoValue = 0.5;
  cycle.rhoFixed = 1;
  cycle.periodValue = 8.0;
  cycle.periodFixed = 1;
  ASSERT_EQ(c.layOut(2, 0, 4, 0), 0);
  Built b(c);
  b.builder.host = &notes.host;
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 1, c.run, b.builder), 0);
  EXPECT_TRUE(notes.lines.empty());  // the check is off
  b.builder.transposeCheck = 1;
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 1, c.run, b.builder), 0);
  EXPECT_TRUE(notes.lines.empty());  // the layout's T' is T's transpose
  c.layout.system.transition->rowTable[0].first[0].value = 99.0;  // T(0, 0) alone
  ASSERT_EQ(sspBuildSystem(1, 1.0, 0, 0, c.run, b.builder), 0);
  EXPECT_TRUE(notes.lines.empty());  // T' not kept in step: nothing to compare
  ASSERT_EQ(sspBuildSystem(1, 1.0, 0, 1, c.run, b.builder), 0);
  ASSERT_EQ(notes.lines.size(), 1u);
  EXPECT_EQ(notes.lines[0].rfind("-- Element (0,  0) differs:", 0), 0u) << notes.lines[0];
}

TEST(SsmRunBuildSystemTest, IrregularInTheStateGetsItsVariance) {
  RunCase c;
  c.element(kSspStateRandomWalk, 1, 1);
  SspIrregular& irr = c.irregular(1);
  irr.varianceValue = 2.5;
  irr.varianceFixed = 1;
  ASSERT_EQ(c.layOut(2, 1, 1, 0), 0);
  const int32_t r = c.inputs.irregulars[0].stateIndex;
  ASSERT_EQ(r, 1);
  Built b(c);
  double* Q = c.layout.system.disturbanceCov;
  double* P = c.layout.system.initialCov;
  Q[2] = P[2] = 0.0;
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 0, c.run, b.builder), 0);
  EXPECT_EQ(c.p(r, r), 2.5);
  EXPECT_EQ(c.q(r, r), 2.5);
  Q[2] = P[2] = 0.0;
  ASSERT_EQ(sspBuildSystem(4, 1.0, 0, 0, c.run, b.builder), 0);
  EXPECT_EQ(c.q(r, r), 2.5);
  EXPECT_EQ(c.p(r, r), 0.0);  // a time-point build leaves P* alone
}

TEST(SsmRunBuildSystemTest, RefusesNegativeVarianceAndShortScratch) {
  RunCase c;
  c.element(kSspStateRandomWalk, 1, 1);
  SspIrregular& irr = c.irregular(1);
  irr.varianceValue = 2.5;
  irr.varianceFixed = 1;
  ASSERT_EQ(c.layOut(2, 1, 1, 0), 0);
  Built b(c);
  *c.inputs.irregulars[0].value = -1.0;
  EXPECT_EQ(sspBuildSystem(0, 0.0, 1, 0, c.run, b.builder), kSspBuildNegativeVariance);
  b.builder.scratchDoubles = 0;
  EXPECT_EQ(sspBuildSystem(0, 0.0, 1, 0, c.run, b.builder), kSspBuildNoScratch);
}

}  // namespace

// A continuous-time cycle with fixed damping 0.9, period 12 and variance 2: its transition
// and covariances at several spacings are those of the main path's per-time system.
#include "procs/statespace/model/system_at_time.h"
#include "ssm_matrices_fixture.h"

namespace {

TEST(SsmRunBuildSystemMainTest, ContinuousCycleMatchesTheMainPath) {
  ssm_matrices_test::Model m;
  SspStateDecl& d = ssm_matrices_test::addState(m, kSspStateCycle, 1, 2, 0);
  d.rhoFixed = d.periodFixed = 1;
  d.rhoValue = m.numbers({0.9});
  d.periodValue = m.numbers({12.0});
  d.continuousTime = 1;
  ssm_matrices_test::fixedCov(m, d.cov, kSspFormIdentity, {2.0});
  ssm_matrices_test::sizes(m, 2, 0, 4);
  m.c.model.unitInitialCov = 0;
  m.irregs.emplace_back();
  ASSERT_EQ(m.assemble(0), 0);

  RunCase r;
  SspElement& cycle = r.element(kSspStateCycle, 2, 0);
  cycle.rhoValue = 0.9;
  cycle.rhoFixed = 1;
  cycle.periodValue = 12.0;
  cycle.periodFixed = 1;
  cycle.continuousTime = 1;
  std::vector<double> variance{2.0};
  cycle.cov.form = kSspFormIdentity;
  cycle.cov.elementCount = 1;
  cycle.cov.valuesFixed = 1;
  cycle.cov.values = variance.data();
  ASSERT_EQ(r.layOut(2, 0, 4, 0), 0);
  Built b(r);

  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
  ASSERT_EQ(sspBuildSystem(0, 0.0, 1, 1, r.run, b.builder), 0);
  const ssm_test::Dense P0 = m.P0();
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 2; ++j) EXPECT_NEAR(r.p(i, j), P0[i][j], 1e-14) << i << "," << j;
  for (const double h : {1.0, 2.5, 0.5}) {
    ASSERT_EQ(sspSystemAtTime(2, h, 0, 1, m.c), 0);
    ASSERT_EQ(sspBuildSystem(2, h, 0, 1, r.run, b.builder), 0);
    const ssm_test::Dense T = m.T(), Tt = m.sparse(m.c.model.transitionTransposed), Q = m.Q();
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(r.t(i, j), T[i][j], 1e-14) << "T " << h << ": " << i << "," << j;
        EXPECT_NEAR(r.tt(i, j), Tt[i][j], 1e-14) << "T' " << h << ": " << i << "," << j;
        EXPECT_NEAR(r.q(i, j), Q[i][j], 1e-14) << "Q " << h << ": " << i << "," << j;
      }
  }
}

}  // namespace
