// The order in which a build writes one STATE block, which both run paths follow: the writers
// called for each kind in an initial and in a time-point build, and a VARMA writer's status
// ending the block. The expected sequences are written out from the rule: inputs, W= columns,
// the transition where it moves, then the covariances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs/statespace/model/state_block_build.h"

namespace {

using namespace ssm;

// Writers that record their calls.
struct Recorder {
  std::vector<std::string> calls;
  int32_t varmaTransitionStatus = 0;
  int32_t varmaCovStatus = 0;
  void stateInputs() { calls.push_back("inputs"); }
  void wColumns() { calls.push_back("w"); }
  void generalTransition() { calls.push_back("T"); }
  void cycleTransition() { calls.push_back("rotation"); }
  int32_t varmaTransition() {
    calls.push_back("varma T");
    return varmaTransitionStatus;
  }
  void generalCov(bool initial) { calls.push_back(initial ? "P0" : "Q"); }
  int32_t varmaCovariances() {
    calls.push_back("varma cov");
    return varmaCovStatus;
  }
  void predefinedCov() { calls.push_back("gap cov"); }
};

TEST(SsmStateBlockBuildTest, EachKindWritesItsPartsInOrder) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* what;
    SspStateBlockStep step;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"a general block's initial build",
       {kSspStateGeneral, true, true, true},
       {"inputs", "w", "T", "P0", "Q"}},
      {"an initial build that leaves the disturbance covariance to the time points",
       {kSspStateGeneral, true, false, false},
       {"inputs", "w", "T", "P0"}},
      {"a time point of a constant transition",
       {kSspStateGeneral, false, true, true},
       {"inputs", "w", "Q"}},
      {"a time point of a moving transition",
       {kSspStateGeneral, false, false, false},
       {"inputs", "w", "T", "Q"}},
      {"a cycle's initial build",
       {kSspStateCycle, true, true, true},
       {"inputs", "w", "rotation", "gap cov"}},
      {"a cycle at a time point",
       {kSspStateCycle, false, false, true},
       {"inputs", "w", "rotation", "gap cov"}},
      {"a VARMA block's initial build",
       {kSspStateVarma, true, true, true},
       {"inputs", "w", "varma T", "varma cov"}},
      {"a VARMA block at a time point",
       {kSspStateVarma, false, true, true},
       {"inputs", "w", "varma cov"}},
      {"a random walk: the layout's transition",
       {kSspStateRandomWalk, true, true, true},
       {"inputs", "w", "gap cov"}},
      {"a season at a time point",
       {kSspStateSeason, false, true, true},
       {"inputs", "w", "gap cov"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder writers;
    EXPECT_EQ(sspBuildStateBlock(c.step, writers), 0);
    EXPECT_EQ(writers.calls, c.expected);
  }
}

TEST(SsmStateBlockBuildTest, AVarmaWritersStatusEndsTheBlock) {
  const SspStateBlockStep initial{kSspStateVarma, true, true, true};
  Recorder domain;
  domain.varmaTransitionStatus = -3;
  EXPECT_EQ(sspBuildStateBlock(initial, domain), -3);
  EXPECT_EQ(domain.calls, (std::vector<std::string>{"inputs", "w", "varma T"}));
  Recorder covariance;
  covariance.varmaCovStatus = 7;
  EXPECT_EQ(sspBuildStateBlock(initial, covariance), 7);
  EXPECT_EQ(covariance.calls.back(), "varma cov");
}

}  // namespace
