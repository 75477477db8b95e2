// The covariance families after the adjoint's smoothing pass (likelihood/smoothed_scores), which
// both run paths take from a view of their records: on a hand-made order-1 view with two PARMS
// rows and two component rows, against 1/2 tr(S dM_j) worked out by hand below.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/likelihood/smoothed_scores.h"

namespace {

using ssm::SspCovFamilyView;

// Order 1: the disturbance sum S = 3, the initial sum S0 = 5. Row j's dQ over gap h is
// (j + 1) h, its dP0 is 10 (j + 1). The disturbance family serves rows 0, 2 and 3, the initial
// family rows 1 and 3; over the gap h = 2 the gradient entries are
//   row 0: 1/2 3 (1 2) = 3,   row 2: 1/2 3 (3 2) = 9,   row 3: 1/2 3 (4 2) = 12,
//   row 1: 1/2 5 (10 2) = 50, row 3: 1/2 5 (10 4) = 100.
struct Families {
  double S = 3.0, S0 = 5.0;
  double dM = 0.0;
  bool failRow3 = false;
  int32_t beforeInitialCalls = 0;
  std::vector<double> gaps;  // the gap each derive call was given
  std::vector<int32_t> froms;
  SspCovFamilyView v;

  explicit Families(int32_t componentFirst = 2, int32_t rowCount = 4) {
    v.model = this;
    v.componentFirst = componentFirst;
    v.rowCount = rowCount;
    v.disturbanceSum = &S;
    v.initialSum = &S0;
    v.disturbanceDerivative = &dM;
    v.initialDerivative = &dM;
    v.stateDim = 1;
    v.disturbanceGap = 2.0;
    v.disturbanceTraced = [](const void*, int32_t j) { return j != 1; };
    v.initialTraced = [](const void*, int32_t j) { return j == 1 || j == 3; };
    v.derive = [](void* model, int32_t j, int32_t initial, double gap, int32_t from) {
      auto& self = *static_cast<Families*>(model);
      self.gaps.push_back(gap);
      self.froms.push_back(from);
      if (self.failRow3 && j == 3) return 1;
      self.dM = initial != 0 ? 10.0 * (j + 1) : (j + 1) * gap;
      return 0;
    };
    v.beforeInitial = [](void* model) { ++static_cast<Families*>(model)->beforeInitialCalls; };
  }
};

TEST(SspCovFamilies, EachFamilyTracesItsRowsOverItsGap) {
  struct Case {
    void (*family)(const SspCovFamilyView&, double*);
    std::vector<double> gradient;
    double gap;  // the gap every derive call gets
    int32_t beforeInitialCalls;
  };
  const Case cases[] = {
      {ssm::sspAdjointCovParms, {3, 0, 0, 0}, 2.0, 0},
      {ssm::sspAdjointCovComponents, {0, 0, 9, 12}, 2.0, 0},
      {ssm::sspAdjointInitParms, {0, 50, 0, 0}, 1.0, 1},
      {ssm::sspAdjointInitComponents, {0, 0, 0, 100}, 1.0, 1},
  };
  for (const Case& c : cases) {
    Families f;
    std::vector<double> g(4, 0.0);
    c.family(f.v, g.data());
    for (size_t j = 0; j < g.size(); ++j) EXPECT_DOUBLE_EQ(g[j], c.gradient[j]) << j;
    ASSERT_FALSE(f.gaps.empty());
    for (double gap : f.gaps) EXPECT_EQ(gap, c.gap);
    for (int32_t from : f.froms) EXPECT_EQ(from, 1);
    EXPECT_EQ(f.beforeInitialCalls, c.beforeInitialCalls);
  }
}

// The four add into g; a row whose derivative fails adds nothing; without its sum a family adds
// nothing and derives nothing; an initial family without rows does not run beforeInitial.
TEST(SspCovFamilies, TheFamiliesAddAndSkipByTheViewsRecords) {
  Families f;
  std::vector<double> g = {1, 1, 1, 1};
  ssm::sspAdjointCovParms(f.v, g.data());
  ssm::sspAdjointCovComponents(f.v, g.data());
  ssm::sspAdjointInitParms(f.v, g.data());
  ssm::sspAdjointInitComponents(f.v, g.data());
  const double all[4] = {4, 51, 10, 113};
  for (int32_t j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(g[j], all[j]) << j;
  EXPECT_EQ(f.beforeInitialCalls, 2);

  Families failing;
  failing.failRow3 = true;
  std::vector<double> h(4, 0.0);
  ssm::sspAdjointCovComponents(failing.v, h.data());
  ssm::sspAdjointInitComponents(failing.v, h.data());
  EXPECT_DOUBLE_EQ(h[2], 9.0);
  EXPECT_EQ(h[3], 0.0);

  Families bare;
  bare.v.disturbanceSum = nullptr;
  bare.v.initialSum = nullptr;
  std::vector<double> z(4, 0.0);
  ssm::sspAdjointCovParms(bare.v, z.data());
  ssm::sspAdjointInitParms(bare.v, z.data());
  for (double x : z) EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(bare.gaps.empty());
  EXPECT_EQ(bare.beforeInitialCalls, 0);

  Families parmsOnly(4, 4);
  std::vector<double> p(4, 0.0);
  ssm::sspAdjointInitComponents(parmsOnly.v, p.data());
  EXPECT_EQ(parmsOnly.beforeInitialCalls, 0);
  EXPECT_TRUE(parmsOnly.gaps.empty());
}

}  // namespace
