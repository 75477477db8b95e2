// Tests of the session's runner guard: the model runner and the input runner admit one runner at
// a time; one entered while another is inside returns -17 without running anything and leaves
// the guard word as it found it.
#include <gtest/gtest.h>

#include <memory>

#include "manager/input_reads.h"
#include "manager/model_tree.h"
#include "manager/session_state.h"

namespace {

int32_t gFills = 0;
int32_t countFill(void*, const char16_t*, int32_t, double*, int64_t, int64_t) {
  ++gFills;
  return 0;
}
int32_t acceptAll(void*, const char16_t*, int32_t) { return 1; }

// A list over one ESM candidate whose outcome word holds a value no run writes.
std::unique_ptr<ModelNode> listOfOne() {
  auto root = std::make_unique<ModelNode>();
  root->type = kMgrNodeList;
  root->name = u"LIST";
  auto child = std::make_shared<ModelNode>();
  child->type = kMgrNodeEsm;
  child->name = u"SIMPLE";
  child->parent = root.get();
  child->fitOutcome = 77;
  child->fitStatus = 77;
  root->children.push_back(child);
  return root;
}

TEST(RunnerGuard, ASecondRunnerReturnsMinus17AndLeavesTheGuardAsItFoundIt) {
  MgrSessionState s;
  MgrSeriesGenerator generator{nullptr, acceptAll, countFill, nullptr};
  s.stores.generator = &generator;
  const std::unique_ptr<ModelNode> root = listOfOne();
  s.run.runGuard = 1;  // a runner is inside
  gFills = 0;
  for (int32_t mode : {1, 2}) {
    EXPECT_EQ(mgrRunModels(s, *root, mode), -17) << mode;
    EXPECT_EQ(s.run.runGuard.load(), 1);
    EXPECT_EQ(root->children[0]->fitOutcome, 77) << "no candidate was queued or run";
    EXPECT_EQ(root->children[0]->fitStatus, 77);
  }
  EXPECT_EQ(mgrReadInputs(s, *root), -17);
  EXPECT_EQ(s.run.runGuard.load(), 1);
  EXPECT_EQ(gFills, 0);
  EXPECT_TRUE(s.stores.generated.empty()) << "no store entry was made";
}

TEST(RunnerGuard, AnAdmittedRunnerLeavesTheGuardAtZero) {
  MgrSessionState s;
  MgrSeriesGenerator generator{nullptr, acceptAll, countFill, nullptr};
  s.stores.generator = &generator;
  ModelNode empty;
  empty.type = kMgrNodeList;
  EXPECT_EQ(mgrReadInputs(s, empty), 0);
  EXPECT_EQ(s.run.runGuard.load(), 0);
  // An empty list has nothing to choose: the run is admitted and ends without a model.
  EXPECT_EQ(mgrRunModels(s, empty, 1), kMgrNoModel);
  EXPECT_EQ(s.run.runGuard.load(), 0);
  // The guard admits again once the runner has left.
  EXPECT_EQ(mgrReadInputs(s, empty), 0);
}

}  // namespace
