// Reach flags of built-in parameters by owner, and the marks and flags of named parameters.
#include "procs/statespace/stored/parm_reach.h"

#include <gtest/gtest.h>

#include <vector>

#include "ssm_run_layout_fixture.h"

namespace {

using namespace ssm;
using run_layout_test::RunCase;

// T Q P O S D V, as one comparable vector.
std::vector<int32_t> flags(const SspBuiltinReach& r) {
  return {r.transition, r.disturbanceCov,  r.initialCov, r.observationVar,
          r.spacing,    r.transitionDeriv, r.perTime};
}

struct ReachCase {
  RunCase c;
  SspReachInputs in{};
  SspReachTables tables{};
  // One built-in parameter record per entry, owned as given; the model part as laid out.
  void reach(const std::vector<SspBuiltinParm>& records, int32_t named = 0) {
    c.builtin = records;
    SspModelPart& m = c.run.model;
    c.elementArray.assign(c.elements.begin(), c.elements.end());
    c.trendArray.assign(c.trends.begin(), c.trends.end());
    c.irregArray.assign(c.irregulars.begin(), c.irregulars.end());
    m.stateCount = static_cast<int32_t>(c.elementArray.size());
    m.stateRecords = c.elementArray.data();
    m.trendCount = static_cast<int32_t>(c.trendArray.size());
    m.trendRecords = c.trendArray.data();
    m.irregCount = static_cast<int32_t>(c.irregArray.size());
    m.irregRecords = c.irregArray.data();
    m.unnamedParmCount = static_cast<int32_t>(records.size());
    m.unnamedParmRecords = c.builtin.data();
    c.named.resize(static_cast<size_t>(named));
    m.namedParmCount = named;
    m.namedParmRecords = c.named.data();
    in.irregulars = c.layoutIrregulars.data();
    ASSERT_EQ(sspNewReachTables(m, c.pool, tables), 0);
    sspBuiltinParmReach(m, in, tables);
  }
};

TEST(SsmParmReachTest, BuiltinFlagsByOwner) {
  struct Case {
    const char* what;
    int32_t elementKind;  // -1: a trend of trendKind
    int32_t trendKind;
    SspBuiltinParm record;
    int32_t perTime, lagged;
    std::vector<int32_t> expected;  // T Q P O S D V
  };
  const std::vector<Case> cases = {
      {"general transition", 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 1, 0, {1, 0, 0, 0, 0, 1, 0}},
      {"general initial cov", 0, 0, {0, 0, 0, 2, 0, 0, 0, 0}, 0, 0, {0, 0, 1, 0, 0, 0, 0}},
      {"white noise", 1, 0, {0, 0, 0, 1, 0, 0, 0, 0}, 0, 0, {0, 1, 1, 0, 0, 0, 0}},
      {"seasonal, lagged", 5, 0, {0, 0, 0, 1, 0, 0, 0, 0}, 0, 1, {0, 1, 0, 0, 0, 0, 1}},
      {"cycle period", 4, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {1, 0, 0, 0, 0, 0, 0}},
      {"damped slope", -1, 103, {2, 1, 0, 2, 0, 0, 0, 0}, 0, 0, {1, 0, 1, 0, 0, 0, 0}},
      {"spline variance", -1, 104, {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 1, 0, 0, 1, 0, 1}},
      {"growth rate", -1, 107, {2, 1, 0, 2, 0, 0, 0, 0}, 1, 0, {1, 1, 0, 0, 1, 1, 1}},
      {"decay variance", -1, 105, {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 1, 1, 0, 1, 0, 1}},
      {"lag coefficient", -1, 0, {1, 3, 0, 0, 0, 0, 0, 0}, 1, 0, {1, 0, 0, 0, 0, 1, 0}},
  };
  for (const Case& x : cases) {
    ReachCase r;
    if (x.elementKind >= 0) r.c.element(x.elementKind, 1, 0);
    if (x.trendKind > 0) r.c.trend(x.trendKind, 2);
    r.in.perTime = x.perTime;
    r.in.laggedResponses = x.lagged;
    r.reach({x.record});
    EXPECT_EQ(flags(r.tables.builtin[0]), x.expected) << x.what;
  }
}

TEST(SsmParmReachTest, IrregularInAndOutOfTheState) {
  ReachCase r;
  r.c.irregular(0);
  r.c.irregular(1);
  r.reach({{0, 2, 0, 0, -1, -1, 0, 0}, {0, 2, 1, 0, 0, -1, 0, 0}});
  EXPECT_EQ(flags(r.tables.builtin[0]), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(flags(r.tables.builtin[1]), (std::vector<int32_t>{0, 1, 1, 0, 0, 0, 0}));
}

TEST(SsmParmReachTest, ContinuousCycleDampingAndUnitDamping) {
  ReachCase r;
  r.c.element(kSspStateCycle, 2, 0).continuousTime = 1;
  r.c.element(kSspStateCycle, 2, 0).dampingIsOne = 1;
  r.in.perTime = 1;
  r.reach({{2, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 0, 0}});
  EXPECT_EQ(flags(r.tables.builtin[0]), (std::vector<int32_t>{1, 1, 1, 0, 1, 1, 1}));
  EXPECT_EQ(flags(r.tables.builtin[1]), (std::vector<int32_t>{0, 1, 0, 0, 0, 0, 0}));
}

TEST(SsmParmReachTest, NamedMarksAndFlags) {
  ReachCase r;
  r.c.element(kSspStateGeneral, 1, 0).transitionConstant = 1;  // constant T, varying cov
  r.c.element(kSspStateGeneral, 1, 0).transitionConstant = 0;
  r.c.trend(kSspTrendRandomWalk, 1);
  r.c.irregular(0);
  r.in.laggedResponses = 1;
  r.reach({}, 3);
  // Parameter 0 reaches only the constant element's transition, and its covariance through
  // the first family; parameter 1 the second element's transition; parameter 2 the irregular
  // through the second family.
  uint8_t blocks0[2] = {1, 0}, blocks1[2] = {0, 1};
  SspDependentEntry cov0[1] = {{0, 0, 0, 1, nullptr, nullptr, -1}};
  SspDependentEntry cov2[1] = {{0, 2, 0, 1, nullptr, nullptr, -1}};
  SspNamedParm* p = r.c.run.model.namedParmRecords;
  p[0].transition.count = 1;
  p[0].transitionBlocks = blocks0;
  p[0].cov1.count = 1;
  p[0].cov1EntryCount = 1;
  p[0].cov1Entries = cov0;
  p[1].transition.count = 1;
  p[1].transitionBlocks = blocks1;
  p[2].cov2.count = 1;
  p[2].cov2EntryCount = 1;
  p[2].cov2Entries = cov2;
  sspNamedParmMarks(r.c.run.model, r.tables);
  sspNamedParmFlags(r.c.run.model, r.in, r.tables);
  const SspNamedReach* n = r.tables.named;
  EXPECT_EQ(n[0].elementMarks1[0], 1);
  EXPECT_EQ(n[0].elementMarks1[1], 0);
  EXPECT_EQ(n[2].irregMarks2[0], 1);
  EXPECT_EQ(n[2].irregMarks1[0], 0);
  EXPECT_EQ(n[0].varies, 0);
  EXPECT_EQ(n[1].varies, 1);
  EXPECT_EQ(n[1].perTime, 1);
  // With lagged responses a positive first covariance family gives lag dependence, and the
  // parameters after it are still visited.
  EXPECT_EQ(n[0].lagDependence, 1);
  EXPECT_EQ(n[1].lagDependence, 0);
  EXPECT_EQ(n[2].lagDependence, 0);
}

// The trends' constancy flags are those of their records, as for elements: a parameter that
// reaches a trend whose transition changes with time varies, and one whose first covariance
// family reaches a trend with time-varying covariances depends on the lags' refresh.
TEST(SsmParmReachTest, NamedFlagsFollowTheTrendsConstancy) {
  ReachCase r;
  SspTrend& fixed = r.c.trend(kSspTrendDecay, 2);
  fixed.transitionConstant = fixed.covariancesConstant = 1;
  SspTrend& moving = r.c.trend(kSspTrendDecay, 2);
  moving.transitionConstant = moving.covariancesConstant = 0;
  r.reach({}, 2);
  uint8_t trends0[2] = {1, 0}, trends1[2] = {0, 1};
  SspDependentEntry cov0[1] = {{0, 1, 0, 1, nullptr, nullptr, -1}};
  SspDependentEntry cov1[1] = {{2, 1, 1, 1, nullptr, nullptr, -1}};
  SspNamedParm* p = r.c.run.model.namedParmRecords;
  for (int32_t j = 0; j < 2; ++j) {
    p[j].transition.count = 1;
    p[j].transitionTrends = j == 0 ? trends0 : trends1;
    p[j].cov1.count = 1;
    p[j].cov1EntryCount = 1;
    p[j].cov1Entries = j == 0 ? cov0 : cov1;
  }
  sspNamedParmMarks(r.c.run.model, r.tables);
  sspNamedParmFlags(r.c.run.model, r.in, r.tables);
  const SspNamedReach* n = r.tables.named;
  EXPECT_EQ(n[0].trendMarks1[0], 1);
  EXPECT_EQ(n[1].trendMarks1[1], 1);
  EXPECT_EQ((std::vector<int32_t>{n[0].varies, n[0].perTime, n[0].lagDependence}),
            (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ((std::vector<int32_t>{n[1].varies, n[1].perTime, n[1].lagDependence}),
            (std::vector<int32_t>{1, 1, 1}));
}

TEST(SsmParmReachTest, ArmaElementAndArimaTrendCoefficients) {
  ReachCase r;
  SspArmaSpec withMa{}, diffuse{};
  withMa.spec.q = 1;
  diffuse.spec.diffuse = 1;
  r.c.element(kSspStateVarma, 2, 0).arma = &withMa;
  r.c.element(kSspStateVarma, 1, 0).arma = &diffuse;
  r.c.trend(kSspTrendArma, 2).diffuseCount = 1;
  r.reach({{2, 0, 0, 4, 0, 0, 0, 0},    // AR coefficient, with a moving-average part
           {0, 0, 0, 5, 0, 0, 0, 0},    // moving-average coefficient
           {2, 0, 1, 4, 2, 2, 0, 0},    // AR coefficient of a diffuse block, no MA part
           {2, 1, 0, 3, 0, 0, 0, 0}});  // AR coefficient of a trend with a diffuse column
  EXPECT_EQ(flags(r.tables.builtin[0]), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(flags(r.tables.builtin[1]), (std::vector<int32_t>{0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(flags(r.tables.builtin[2]), (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(flags(r.tables.builtin[3]), (std::vector<int32_t>{1, 1, 0, 0, 0, 0, 0}));
}

}  // namespace
