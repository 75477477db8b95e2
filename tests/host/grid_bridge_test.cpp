// The distributed-computing bridge without starting processes: what it answers for the step's
// PERFORMANCE options, that a launcher's grid wins over NODES=, and that nodes that cannot be
// started or an extension that does not load are refused at once with a reason (the
// step then runs in process). Starting real nodes is tested end to end (run_grid_bridge_test).
#include "host/grid/bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_fixture.h"
#include "tidemark/host/grid_bridge_abi.h"
#include "tidemark/host/task_runner_abi.h"

namespace {

class GridBridgeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    statement_.values = values_;
  }
  void TearDown() override {
    if (bridge_ != nullptr) bridge_->release(bridge_);
    HostTest::TearDown();
  }
  // A PERFORMANCE statement with NODES= and GRIDTIMEOUT= (0: not given).
  const ProcStatement* performance(int nodes, int timeout) {
    values_[3] = ProcValue{};
    values_[11] = ProcValue{};
    if (nodes > 0) values_[3].present = 1, values_[3].number = nodes;
    if (timeout > 0) values_[11].present = 1, values_[11].number = timeout;
    return &statement_;
  }
  GridBridgeService* open(const ProcStatement* statement,
                          const std::filesystem::path& program = "/nonexistent/tidemark") {
    if (bridge_ != nullptr) bridge_->release(bridge_);
    bridge_ = static_cast<GridBridgeService*>(host::grid::createGridBridgeWith(services_, program));
    const GridBridgeArgs args{"UCM", 3, 727, 514, 0, statement, 3, 0};
    EXPECT_EQ(bridge_->open(bridge_, &args), 0);
    return bridge_;
  }
  GridBridgeAnswer answer() {
    GridBridgeAnswer* given = nullptr;
    EXPECT_EQ(bridge_->query(bridge_, kGridBridgeQueryGrid, &given, 0), 0);
    return given != nullptr ? *given : GridBridgeAnswer{};
  }
  std::string message() const {
    const char* text = bridge_->message(bridge_);
    return text != nullptr ? text : "";
  }

  ProcValue values_[kProcValueSlots]{};
  ProcStatement statement_{};
  GridBridgeService* bridge_ = nullptr;
};

TEST_F(GridBridgeTest, AnswersTheGridThePerformanceStatementAsksFor) {
  struct Case {
    bool given;
    int nodes, timeout;
    int32_t processes, spawned;
  } cases[] = {
      {false, 0, 0, 1, 0},  // no statement: in process
      {true, 0, 0, 1, 0},   // NODES= not given
      {true, 2, 0, 3, 1},   // two nodes of its own and the master
      {true, 4, 30, 5, 1},  // GRIDTIMEOUT= is the wait limit
  };
  for (const Case& c : cases) {
    open(c.given ? performance(c.nodes, c.timeout) : nullptr);
    const GridBridgeAnswer given = answer();
    EXPECT_EQ(given.processes, c.processes) << c.nodes;
    EXPECT_EQ(given.spawned, c.spawned) << c.nodes;
    EXPECT_EQ(given.timeoutSeconds, c.timeout) << c.nodes;
  }
  GridBridgeAnswer* given = nullptr;
  EXPECT_EQ(bridge_->query(bridge_, 11, &given, 0), kGridBridgeUnknownQuery);
  EXPECT_EQ(given, nullptr);
}

TEST_F(GridBridgeTest, AnOperationBeforeOpenIsRefused) {
  bridge_ = static_cast<GridBridgeService*>(host::grid::createGridBridge(services_, nullptr));
  ASSERT_NE(bridge_, nullptr);
  GridBridgeAnswer* given = nullptr;
  EXPECT_EQ(bridge_->query(bridge_, kGridBridgeQueryGrid, &given, 0), kGridBridgeNotOpen);
  uint64_t handle = 5;
  EXPECT_EQ(bridge_->remoteLoad(bridge_, u"vxpelt", 6, 0, nullptr, &handle), kGridBridgeNotOpen);
  EXPECT_EQ(handle, 0u);
}

TEST_F(GridBridgeTest, NodesThatCannotStartAreRefusedAtOnceWithTheReason) {
  open(performance(2, 0));
  uint64_t handle = 5;
  EXPECT_EQ(bridge_->remoteLoad(bridge_, u"vxpelt", 6, 0, nullptr, &handle), kGridBridgeNoNodes);
  EXPECT_EQ(handle, 0u);
  EXPECT_NE(message().find("/nonexistent/tidemark cannot be run"), std::string::npos) << message();
  // The host's grid object is left as it was: the task runner keeps its work in process.
  EXPECT_EQ(services_->namedValueExists(services_, u"TASKRUNNER.GRID", 15), 0);
}

TEST_F(GridBridgeTest, AnExtensionThatDoesNotLoadIsRefused) {
  open(performance(2, 0));
  uint64_t handle = 5;
  EXPECT_EQ(bridge_->remoteLoad(bridge_, u"nosuchmodule", 12, 0, nullptr, &handle),
            kGridBridgeNoNodeEntry);
  EXPECT_EQ(handle, 0u);
  EXPECT_NE(message().find("cannot run on grid nodes"), std::string::npos);
}

TEST_F(GridBridgeTest, ALaunchersGridIsTheGridWhateverNodesAsks) {
  TaskRunnerNodeContext launched{0, 4, nullptr, nullptr, nullptr};
  host_->setObject(u"TASKRUNNER.GRID", &launched);
  open(performance(2, 0));
  const GridBridgeAnswer given = answer();
  EXPECT_EQ(given.processes, 4);
  EXPECT_EQ(given.spawned, 0);
  uint64_t handle = 0;
  EXPECT_EQ(bridge_->remoteLoad(bridge_, u"vxpelt", 6, 0, nullptr, &handle), 0);
  EXPECT_EQ(handle, reinterpret_cast<uint64_t>(&launched));
  EXPECT_NE(message().find("the processes of the launch"), std::string::npos) << message();
}

}  // namespace
