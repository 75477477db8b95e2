// The regression columns that states with an identity transition carry to the observation
// values: the sums of their W columns and state inputs over the transitions, times the loading.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace {

// Two states, two diffuse columns: state 0 is carried, state 1 (its transition not the
// identity) is not. Three transitions with W rows (1, 0), (0, 2), (0, 0) on state 0 and inputs
// 5, -1, kRtMissing leave state 0 the sums (1, 2) and 4; state 1's entries count nowhere. A
// value loading 3 on state 0 and 7 on state 1, with its own columns (10, 20), has the row
// (10 + 3, 20 + 6, 12).
TEST(SspCarriedRegressionTest, RowsAreTheOwnColumnsPlusTheLoadingTimesTheCarriedSums) {
  ssm::SspCarriedRegression carried(2, 2, {1, 0});
  ASSERT_EQ(carried.width(), 3);
  const double w[3][4] = {{1, 0, 9, 9}, {0, 2, 9, 9}, {0, 0, 9, 9}};
  const double input[3][2] = {{5, 9}, {-1, 9}, {kRtMissing, 9}};
  for (int t = 0; t < 3; ++t) carried.addTransition(w[t], input[t]);
  const double z[] = {3, 7};
  const double x[] = {10, 20};
  std::vector<double> row(3);
  carried.writeRow(z, x, row.data());
  EXPECT_EQ(row, (std::vector<double>{13, 26, 12}));
  carried.writeRow(z, nullptr, row.data());
  EXPECT_EQ(row, (std::vector<double>{3, 6, 12}));
}

TEST(SspCarriedRegressionTest, OnlyAFixedIdentityTransitionCarriesTheInputs) {
  const double one = 1.0, half = 0.5;
  ssm::SspCarriedBlockView identity;
  identity.kind = ssm::kSspStateGeneral;
  identity.transitionForm = ssm::kSspFormIdentity;
  identity.transitionFixed = true;
  identity.transitionValues = &one;
  identity.transitionConstant = true;
  identity.hasInputs = true;
  EXPECT_TRUE(ssm::sspCarriesInputs(identity));
  ssm::SspCarriedBlockView walk = identity;
  walk.kind = ssm::kSspStateRandomWalk;
  EXPECT_TRUE(ssm::sspCarriesInputs(walk));
  struct Case {
    const char* what;
    ssm::SspCarriedBlockView view;
  };
  std::vector<Case> refused(5, Case{"", identity});
  refused[0].what = "no W columns and no input";
  refused[0].view.hasInputs = false;
  refused[1].what = "a damped transition, 0.5 I";
  refused[1].view.transitionValues = &half;
  refused[2].what = "a transition the parameters set";
  refused[2].view.transitionFixed = false;
  refused[2].view.transitionParameterFree = false;
  refused[3].what = "a full transition";
  refused[3].view.transitionForm = ssm::kSspFormFull;
  refused[4].what = "a cycle";
  refused[4].view.kind = ssm::kSspStateCycle;
  for (const Case& c : refused) EXPECT_FALSE(ssm::sspCarriesInputs(c.view)) << c.what;
}

}  // namespace
