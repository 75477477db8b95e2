// The layout's order, the walk both run paths place their blocks with: on a path of made-up
// blocks, which block is placed at which state index and diffuse column, which are passed over,
// and where a block that does not fit or a hook that fails stops the walk; and the responses'
// places in both forms. The expected places are the running sums of the sizes in the order the
// layout promises, worked out by hand beside each case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/model/response_places.h"

namespace {

using ssm::SspLayoutBlock;
using ssm::SspLayoutBounds;
using ssm::SspLayoutCursor;

// Blocks of every role: E0 (2 states, 1 column), E1 in regression form (2 columns), E2 unused,
// E3 (1 state); T0 (2 states, 2 columns), T1 unused; I0 carried in the state, I1 outside it,
// I2 unused; the responses take 2 states and 1 column.
struct FakeBlocks {
  std::vector<SspLayoutBlock> elements{
      {true, true, 2, 1}, {true, false, 0, 2}, {false, true, 3, 3}, {true, true, 1, 0}};
  std::vector<SspLayoutBlock> trends{{true, true, 2, 2}, {false, true, 4, 4}};
  std::vector<SspLayoutBlock> irregulars{
      {true, true, 1, 0}, {true, false, 1, 0}, {false, true, 1, 0}};
  std::string failing;  // the label of the placement that fails with status 7
  std::vector<std::string> placed;

  int32_t elementCount() const { return static_cast<int32_t>(elements.size()); }
  int32_t trendCount() const { return static_cast<int32_t>(trends.size()); }
  int32_t irregularCount() const { return static_cast<int32_t>(irregulars.size()); }
  SspLayoutBlock element(int32_t g) const { return elements[g]; }
  SspLayoutBlock trend(int32_t t) const { return trends[t]; }
  SspLayoutBlock irregular(int32_t i) const { return irregulars[i]; }

  int32_t note(const std::string& label, const SspLayoutCursor& at) {
    placed.push_back(label + "@" + std::to_string(at.state) + "," + std::to_string(at.column));
    return label == failing ? 7 : 0;
  }
  int32_t placeElement(int32_t g, const SspLayoutCursor& at) {
    return note("E" + std::to_string(g), at);
  }
  int32_t placeTrend(int32_t t, const SspLayoutCursor& at) {
    return note("T" + std::to_string(t), at);
  }
  int32_t placeIrregular(int32_t i, const SspLayoutCursor& at) {
    return note("I" + std::to_string(i), at);
  }
  int32_t placeColumns(int32_t g, const SspLayoutCursor& at) {
    return note("C" + std::to_string(g), at);
  }
  int32_t placeResponses(SspLayoutCursor& at) {
    const int32_t status = note("R", at);
    at.state += 2;
    at.column += 1;
    return status;
  }
};

TEST(SsmLayoutOrderTest, BlocksTakeTheirPlacesInTheLayoutsOrder) {
  struct Case {
    const char* what;
    SspLayoutBounds bounds;
    std::string failing;
    std::vector<std::string> placed;
    int32_t status, state, column;  // the walk's status and where the cursor ends
  };
  // E0 takes states 0-1 and column 0, E3 state 2, T0 states 3-4 and columns 1-2, I0 state 5,
  // I1 nothing; then E1's columns 3-4 and the responses from state 6 and column 5.
  const std::vector<std::string> all{"E0@0,0", "E3@2,1", "T0@3,1", "I0@5,3",
                                     "I1@6,3", "C1@6,3", "R@6,5"};
  const Case cases[] = {
      {"every block fits", {6, 5, 99}, "", all, 0, 8, 6},
      // T0 would end at state 5 of 4: the walk stops before it, the cursor after E3.
      {"too few states for the trend", {4, 5, 99}, "", {"E0@0,0", "E3@2,1"}, 99, 3, 1},
      // E1's columns would end at column 5 of 4.
      {"too few columns for the regression-form block",
       {6, 4, 99},
       "",
       {"E0@0,0", "E3@2,1", "T0@3,1", "I0@5,3", "I1@6,3"},
       99,
       6,
       3},
      // I0 would end at state 6 of 5; the irregular outside the state is not reached.
      {"no state left for the carried irregular",
       {5, 5, 99},
       "",
       {"E0@0,0", "E3@2,1", "T0@3,1"},
       99,
       5,
       3},
      // A failing block keeps the cursor where it began.
      {"a failing element", {6, 5, 99}, "E3", {"E0@0,0", "E3@2,1"}, 7, 2, 1},
      {"a failing irregular outside the state",
       {6, 5, 99},
       "I1",
       {"E0@0,0", "E3@2,1", "T0@3,1", "I0@5,3", "I1@6,3"},
       7,
       6,
       3},
      {"failing responses", {6, 5, 99}, "R", all, 7, 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBlocks blocks;
    blocks.failing = c.failing;
    int32_t state = 0, column = 0;
    EXPECT_EQ(ssm::sspLayOutBlocks(blocks, c.bounds, {state, column}), c.status);
    EXPECT_EQ(blocks.placed, c.placed);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(column, c.column);
  }
}

// Four responses from state 5 and column 4: R0 lagged 3 times, R1 with one regressor, R2
// lagged twice with a state of its own and two regressors, R3 with a state of its own.
TEST(SsmLayoutOrderTest, ResponsesTakeTheirPlacesInModelOrder) {
  using ssm::SspResponsePlace;
  const std::vector<ssm::SspResponseShape> shapes{
      {3, false, 0}, {0, false, 1}, {2, true, 2}, {0, true, 0}};
  struct Case {
    const char* what;
    bool stateForm;
    SspLayoutBounds bounds;
    int32_t status;
    std::vector<SspResponsePlace> places;  // first column, regression column, lag state, own
    int32_t state, column;
  };
  const Case cases[] = {
      // R0: lag states 5-7 and columns 4-6; R1: column 7; R2: lag states 8-9, columns 8-9 and
      // the regressors' 10-11; then the own states, R2's 10 and R3's 11.
      {"lag form",
       false,
       {20, 20, 99},
       0,
       {{4, 7, 5, -1}, {7, 7, -1, -1}, {8, 10, 8, 10}, {12, 12, -1, 11}},
       12,
       12},
      // Lags are the lag form's: R1's regressor at column 4; R2 owns state 5 and column 5,
      // its regressors 6-7; R3 owns state 6 and column 8.
      {"state form",
       true,
       {20, 20, 99},
       0,
       {{4, 4, -1, -1}, {4, 4, -1, -1}, {5, 5, -1, 5}, {8, 8, -1, 6}},
       7,
       9},
      // R3's own state would end at 12 of 11.
      {"no state left for the last own state",
       false,
       {11, 20, 99},
       99,
       {{4, 7, 5, -1}, {7, 7, -1, -1}, {8, 10, 8, 10}, {12, 12, -1, -1}},
       11,
       12},
      // R2's regressors would end at column 12 of 11.
      {"no column left for a regressor",
       false,
       {20, 11, 99},
       99,
       {{4, 7, 5, -1}, {7, 7, -1, -1}, {8, 10, 8, -1}, {-1, -1, -1, -1}},
       10,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t state = 5, column = 4;
    std::vector<SspResponsePlace> places;
    EXPECT_EQ(ssm::sspPlaceResponses(c.stateForm, shapes, c.bounds, {state, column}, places),
              c.status);
    ASSERT_EQ(places.size(), c.places.size());
    for (size_t r = 0; r < places.size(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(places[r].firstColumn, c.places[r].firstColumn);
      EXPECT_EQ(places[r].regressionColumn, c.places[r].regressionColumn);
      EXPECT_EQ(places[r].firstLagState, c.places[r].firstLagState);
      EXPECT_EQ(places[r].ownState, c.places[r].ownState);
    }
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(column, c.column);
  }
}

}  // namespace
