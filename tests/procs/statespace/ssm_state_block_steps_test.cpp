// The steps of one STATE block's placement, which both run paths take: on made-up hooks, which
// steps a general block, a cycle and another predefined block take and in which order (the
// order numbers the built-in parameters), and where a failing step stops the rest. The expected
// sequences are the order the steps promise, written out by hand for each case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/model/state_block_steps.h"

namespace {

using ssm::SspStateBlockView;

struct FakeSteps {
  std::string failing;  // the step that fails with status 5
  std::vector<std::string> taken;

  int32_t note(const char* step) {
    taken.emplace_back(step);
    return failing == step ? 5 : 0;
  }
  int32_t transition() { return note("T"); }
  int32_t disturbanceCovariance() { return note("Q"); }
  int32_t initialCovariance() { return note("P0"); }
  int32_t stateInput() { return note("input"); }
  int32_t startValues() { return note("start"); }
  void zeroMissingInitialDiagonal() { note("diagonal"); }
  void cycleStarts() { note("cycle"); }
};

TEST(SsmStateBlockStepsTest, EachKindTakesItsStepsInOrderAndAFailureStopsTheRest) {
  struct Case {
    const char* what;
    SspStateBlockView view;
    std::string failing;
    std::vector<std::string> taken;
    int32_t status;
  };
  const Case cases[] = {
      {"general block with diffuse states",
       {true, false, true},
       "",
       {"T", "Q", "P0", "input", "start", "diagonal"},
       0},
      {"general block started from W= columns",
       {true, false, false},
       "",
       {"T", "Q", "P0", "input", "start"},
       0},
      // A predefined block has no COV1 block and no state input of its own.
      {"random walk", {false, false, true}, "", {"T", "Q", "start", "diagonal"}, 0},
      // The program's starts for the damping and period come after everything else.
      {"cycle", {false, true, true}, "", {"T", "Q", "start", "diagonal", "cycle"}, 0},
      {"failing transition", {true, false, true}, "T", {"T"}, 5},
      {"failing initial covariance", {true, false, true}, "P0", {"T", "Q", "P0"}, 5},
      // A failed block leaves the program's symbols as they are.
      {"cycle with a failing covariance", {false, true, true}, "Q", {"T", "Q"}, 5},
      {"cycle with failing start values", {false, true, true}, "start", {"T", "Q", "start"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps{c.failing, {}};
    EXPECT_EQ(ssm::sspPlaceStateBlock(c.view, steps), c.status);
    EXPECT_EQ(steps.taken, c.taken);
  }
}

}  // namespace
