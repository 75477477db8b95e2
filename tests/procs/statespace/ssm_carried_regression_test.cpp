// The regression columns that states with a fixed transition carry to the observation values:
// C_t = T C_{t-1} + W_t of their W columns (and the same of their state inputs), times the
// loading.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/statements/component_records.h"
#include "runtime/missing.h"

namespace {

ssm::SspCarriedBlockView block(int32_t form, const double* values, int32_t first, int32_t width) {
  ssm::SspCarriedBlockView view;
  view.kind = ssm::kSspStateGeneral;
  view.transitionForm = form;
  view.transitionFixed = true;
  view.transitionValues = values;
  view.transitionConstant = true;
  view.hasInputs = true;
  view.firstState = first;
  view.width = width;
  return view;
}

// Two states, two diffuse columns: state 0 is carried by the identity, state 1 is in no carried
// block. Three transitions with W rows (1, 0), (0, 2), (0, 0) on state 0 and inputs 5, -1,
// kRtMissing leave state 0 the sums (1, 2) and 4; state 1's entries count nowhere. A value
// loading 3 on state 0 and 7 on state 1, with its own columns (10, 20), has the row
// (10 + 3, 20 + 6, 12).
TEST(SspCarriedRegressionTest, RowsAreTheOwnColumnsPlusTheLoadingTimesTheCarriedSums) {
  const double one = 1.0;
  ssm::SspCarriedRegression carried(2, 2, {block(ssm::kSspFormIdentity, &one, 0, 1)});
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

// A full T = [[0.5, 0.2], [0, 0.9]], one diffuse column with W_0 = (1, 0), W_1 = (0, 1),
// W_2 = 0 and the state input (1, 1) each time. By hand: C = (1, 0), (0.5, 1), (0.45, 0.9);
// c = (1, 1), (1.7, 1.9), (2.23, 2.71). A value loading (2, 3): 3.6 and 12.59. The same block
// as 0.5 I (a damped identity) halves the sums before each W: C_2 = (0.25, 0.5) + 0.
TEST(SspCarriedRegressionTest, AFixedTransitionCarriesItsInputsThroughItsRecursion) {
  const double full[] = {0.5, 0.2, 0.0, 0.9};
  const double w[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  const double input[] = {1, 1};
  const double z[] = {2, 3};
  std::vector<double> row(2);
  ssm::SspCarriedRegression carried(2, 1, {block(ssm::kSspFormFull, full, 0, 2)});
  for (int t = 0; t < 3; ++t) carried.addTransition(w[t], input);
  carried.writeRow(z, nullptr, row.data());
  EXPECT_NEAR(row[0], 3.6, 1e-14);
  EXPECT_NEAR(row[1], 12.59, 1e-13);

  const double half = 0.5;
  ssm::SspCarriedRegression damped(2, 1, {block(ssm::kSspFormIdentity, &half, 0, 2)});
  for (int t = 0; t < 3; ++t) damped.addTransition(w[t], nullptr);
  damped.writeRow(z, nullptr, row.data());
  EXPECT_DOUBLE_EQ(row[0], 2 * 0.25 + 3 * 0.5);
}

TEST(SspCarriedRegressionTest, OnlyATransitionFixedForTheWholeRunCarriesTheInputs) {
  const double one = 1.0, half = 0.5;
  const double diagonal[] = {0.5, 1.0};
  const double full[] = {0.5, 0.2, 0.0, 0.9};
  const double holed[] = {0.5, kRtMissing};
  const ssm::SspCarriedBlockView identity = block(ssm::kSspFormIdentity, &one, 0, 2);
  struct Case {
    const char* what;
    ssm::SspCarriedBlockView view;
    bool carries;
  };
  std::vector<Case> cases = {
      {"the identity", identity, true},
      {"a damped identity, 0.5 I", block(ssm::kSspFormIdentity, &half, 0, 2), true},
      {"a diagonal transition", block(ssm::kSspFormDiagonal, diagonal, 0, 2), true},
      {"a full transition", block(ssm::kSspFormFull, full, 0, 2), true},
      {"a diagonal with a missing value", block(ssm::kSspFormDiagonal, holed, 0, 2), false},
  };
  Case walk{"a random walk", identity, true};
  walk.view.kind = ssm::kSspStateRandomWalk;
  cases.push_back(walk);
  Case none{"no W columns and no input", identity, false};
  none.view.hasInputs = false;
  cases.push_back(none);
  Case set{"a transition the parameters set", identity, false};
  set.view.transitionFixed = false;
  set.view.transitionParameterFree = false;
  cases.push_back(set);
  Case varying{"a transition that changes over the run", identity, false};
  varying.view.transitionConstant = false;
  cases.push_back(varying);
  Case cycle{"a cycle", identity, false};
  cycle.view.kind = ssm::kSspStateCycle;
  cases.push_back(cycle);
  for (const Case& c : cases) EXPECT_EQ(ssm::sspCarriesInputs(c.view), c.carries) << c.what;
}

// A STATE block record with the field names both run paths' records share.
struct Record {
  int32_t used = 1, noStateElements = 0, firstStateIndex = 0, width = 1;
  int32_t kind = ssm::kSspStateGeneral;
  int32_t transitionConstant = 1;
  int32_t wColumns = 1, sinputCount = 0;
  struct {
    int32_t count = 0;
  } sinputSymbols;
  const double* values = nullptr;
};

// Which records the shared filler hands on: a used block with state elements inside the first
// stateDim states whose fixed transition carries inputs the model has (W columns it loads, state
// inputs it holds); each case changes one thing of a block that is carried.
TEST(SspCarriedRegressionTest, CarriedBlocksAreTheUsedPlacedBlocksWithInputsTheModelHas) {
  const double one = 1.0;
  struct Case {
    const char* what;
    Record record;
    ssm::SspModelInputs inputs;
    bool carried;
  };
  const ssm::SspModelInputs both{.wColumns = true, .stateInputs = true};
  Record base;
  base.values = &one;
  std::vector<Case> cases;
  cases.push_back({"W columns the model loads", base, both, true});
  cases.push_back(
      {"W columns the model does not load", base, {.wColumns = false, .stateInputs = true}, false});
  Record input = base;
  input.wColumns = 0;
  input.sinputCount = 1;
  cases.push_back({"a state input of values", input, both, true});
  cases.push_back({"a state input the model has none of",
                   input,
                   {.wColumns = true, .stateInputs = false},
                   false});
  Record symbols = input;
  symbols.sinputCount = 0;
  symbols.sinputSymbols.count = 1;
  cases.push_back({"a state input of symbols", symbols, both, true});
  Record unused = base;
  unused.used = 0;
  cases.push_back({"an unused block", unused, both, false});
  Record empty = base;
  empty.noStateElements = 1;
  cases.push_back({"a block without state elements", empty, both, false});
  Record past = base;
  past.firstStateIndex = 2;
  cases.push_back({"a block past the state vector", past, both, false});
  Record before = base;
  before.firstStateIndex = -1;
  cases.push_back({"a block not placed", before, both, false});
  Record varying = base;
  varying.transitionConstant = 0;
  cases.push_back({"a transition that changes", varying, both, false});
  for (const Case& k : cases) {
    Record records[2] = {k.record, base};
    records[1].used = 0;  // a second record never carried: only the case's can be
    const std::vector<ssm::SspCarriedBlockView> carried =
        ssm::sspCarriedBlocks(records, 2, 2, k.inputs, [](const Record& r) {
          return ssm::SspCarriedTransition{
              .form = ssm::kSspFormIdentity, .fixed = true, .values = r.values};
        });
    ASSERT_EQ(carried.size(), k.carried ? 1u : 0u) << k.what;
    if (!k.carried) continue;
    EXPECT_EQ(carried[0].firstState, k.record.firstStateIndex) << k.what;
    EXPECT_EQ(carried[0].width, k.record.width) << k.what;
  }
  // The path's transition is what decides: a transition the parameters set is not carried.
  Record records[1] = {base};
  EXPECT_TRUE(ssm::sspCarriedBlocks(records, 1, 2, both, [](const Record& r) {
                return ssm::SspCarriedTransition{.form = ssm::kSspFormIdentity,
                                                 .fixed = true,
                                                 .values = r.values,
                                                 .parameterFree = false};
              }).empty());
}

}  // namespace
