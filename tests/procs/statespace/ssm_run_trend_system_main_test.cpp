// The stored-model path's TREND entries against the main path's per-time system for the same
// trend: every kind 101 to 108 with its variances and rate estimated, the same parameter values
// on both sides, an initial build and time-point builds at spacings 1 and 2.5; T, T', Q and the
// stationary P* entry must agree exactly.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/stored/run_trend_system.h"
#include "procs/statespace/model/system_at_time.h"
#include "ssm_matrices_fixture.h"
#include "ssm_run_layout_fixture.h"

namespace {

using namespace ssm;
using run_layout_test::RunCase;

struct KindCase {
  int32_t kind;
  int32_t width;
  int32_t entries;
  std::vector<double> parms;  // variance, slope variance, damping or rate, as each kind has them
};

TEST(SsmRunTrendSystemMainTest, EveryKindMatchesTheMainPath) {
  const KindCase cases[] = {
      {kSspTrendRandomWalk, 1, 1, {0.7}},
      {kSspTrendLocalLinear, 2, 3, {0.7, 0.3}},
      {kSspTrendDampedLocalLinear, 2, 3, {0.7, 0.3, 0.6}},
      {kSspTrendPolySpline, 3, 6, {0.5}},
      {kSspTrendDecay, 2, 2, {1.3, -0.5}},
      {kSspTrendDecayOu, 2, 2, {1.3, -0.4}},
      {kSspTrendGrowth, 2, 2, {0.8, -0.7}},
      {kSspTrendGrowthOu, 2, 2, {0.8, -1.1}},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.kind);
    const int32_t a = k.width;
    const int32_t parms = static_cast<int32_t>(k.parms.size());
    // The main path: declaration, assembly, per-time system.
    ssm_matrices_test::Model m;
    SspTrendDecl& decl = ssm_matrices_test::addTrend(m, k.kind, a, 1);
    decl.order = k.kind == kSspTrendPolySpline ? a : 0;
    ssm_matrices_test::sizes(m, a, 1, k.entries);
    ASSERT_EQ(m.assemble(parms), 0);
    m.values = k.parms;

    // The stored-model path: the same trend laid out with the same parameters.
    RunCase r;
    SspTrend& t = r.trend(k.kind, a);
    t.order = decl.order;
    r.inputs.freeDiffuseColumns = 1;
    ASSERT_EQ(r.layOut(a, a, k.entries, parms), 0);
    r.values = k.parms;
    SspTrend& laid = r.run.model.trendRecords[0];
    laid.transitionConstant = decl.transitionConstant;
    laid.covariancesConstant = decl.covariancesConstant;
    laid.transitionKnown = decl.transitionKnown;
    laid.allFixed = decl.allFixed;
    laid.variancesFixed = decl.variancesFixed;
    SspRunBuildTarget target;
    target.transition = r.layout.system.transition;
    target.transitionT = r.layout.transitionT;
    target.disturbanceCov = r.layout.system.disturbanceCov;
    target.initialCov = r.layout.system.initialCov;
    target.stateDim = a;
    target.parmValues = r.values.data();

    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
    ASSERT_EQ(sspRunTrendEntries(r.run.model, target, SspRunBuildStep{0, 0.0, 1, 1}), 0);
    // The stationary variance of the second state is the build's; the rest of P* is the
    // layout's.
    if (k.kind == kSspTrendDampedLocalLinear || k.kind >= kSspTrendDecay) {
      EXPECT_EQ(r.p(1, 1), m.P0()[1][1]);
    }
    for (const double h : {1.0, 2.5}) {
      ASSERT_EQ(sspSystemAtTime(3, h, 0, 1, m.c), 0);
      ASSERT_EQ(sspRunTrendEntries(r.run.model, target, SspRunBuildStep{3, h, 0, 1}), 0);
      const ssm_test::Dense T = m.T(), Tt = m.sparse(m.c.model.transitionTransposed), Q = m.Q();
      for (int32_t i = 0; i < a; ++i)
        for (int32_t j = 0; j < a; ++j) {
          EXPECT_EQ(r.t(i, j), T[i][j]) << "T " << h << ": " << i << "," << j;
          EXPECT_EQ(r.tt(i, j), Tt[i][j]) << "T' " << h << ": " << i << "," << j;
          EXPECT_EQ(r.q(i, j), Q[i][j]) << "Q " << h << ": " << i << "," << j;
        }
    }
  }
}

}  // namespace
