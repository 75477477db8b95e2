// The messages of a node request's processes, in one process over a loopback service that
// plays every process in turn: a node sends the root its sink's lines, and the root prints each
// at the severity of its marker with "[Node k]"; a process that sends nothing or something
// malformed is a failed exchange and the others are still printed; the drain posts a master's
// lines and prints, a chunk at a time, what was posted to a node; a node request gathers
// before it agrees and keeps agreeing when its gathering failed.
#include "ucengine/grid_node_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "host/platform/host_impl.h"
#include "ucengine/grid_binding.h"
#include "ucengine/grid_relay.h"

namespace {

// The loopback: the process the test plays, the grid's size, the bytes in flight, the text
// pieces posted and the order of the collective operations.
int32_t playing = 0;
int32_t gridSize = 3;
std::deque<uint8_t> wire;
struct Posted {
  int32_t root;
  int32_t node;
  std::string text;
};
std::vector<Posted> posted;
std::deque<std::pair<int32_t, std::string>> pending;  // what others posted to this process
std::vector<std::string> collectives;
int32_t pendingFailure = 0;

GridServiceTable loopback() {
  static int32_t handles[16];
  GridServiceTable t{};
  t.defaultRoot = 0;
  for (int i = 0; i < 7; ++i) t.types[i] = &handles[i];
  t.communicator = &handles[7];
  t.reduceKind1 = &handles[8];
  t.rank = [](void*, int32_t* rank) {
    *rank = playing;
    return 0;
  };
  t.size = [](void*, int32_t* size) {
    *size = gridSize;
    return 0;
  };
  // Type 3 (32-bit integers) is four bytes a unit, every other type one.
  t.sendWithin = [](const void* buffer, int32_t count, void* type, int32_t, int32_t, void*) {
    const size_t bytes = size_t(count) * (type == &handles[2] ? 4 : 1);
    const auto* first = static_cast<const uint8_t*>(buffer);
    wire.insert(wire.end(), first, first + bytes);
    return 0;
  };
  t.receiveWithin = [](void* buffer, int32_t count, void* type, int32_t, int32_t, void*) {
    const size_t bytes = size_t(count) * (type == &handles[2] ? 4 : 1);
    if (wire.size() < bytes) return -1131;  // as the service's time limit
    std::copy(wire.begin(), wire.begin() + bytes, static_cast<uint8_t*>(buffer));
    wire.erase(wire.begin(), wire.begin() + bytes);
    return 0;
  };
  t.postText = [](void*, int32_t root, int32_t node, const char* bytes, int64_t length) {
    posted.push_back({root, node, std::string(bytes, size_t(length))});
    return 0;
  };
  // Hands a piece out in chunks of at most `capacity` bytes, as the service does.
  t.pendingText = [](void*, char* buffer, int64_t capacity, int64_t* length, int32_t* node) {
    if (pendingFailure != 0) return pendingFailure;
    *length = -1;
    if (pending.empty()) return 0;
    auto& [from, text] = pending.front();
    const size_t handed = std::min(text.size(), size_t(capacity));
    std::memcpy(buffer, text.data(), handed);
    *length = int64_t(handed);
    *node = from;
    text.erase(0, handed);
    if (text.empty()) pending.pop_front();
    return 0;
  };
  t.broadcast = [](void*, int32_t, void*, int32_t, void*) {
    collectives.push_back("broadcast");
    return 0;
  };
  t.reduceAll = [](const void* send, void* receive, int32_t count, void*, void*, void*) {
    collectives.push_back("reduceAll");
    std::memcpy(receive, send, sizeof(int32_t) * size_t(count));
    return 0;
  };
  return t;
}
GridServiceTable service = loopback();

struct Line {
  int64_t level;
  std::string text;
  bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << line.level << " " << line.text;
}

class GridNodeMessagesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    wire.clear();
    posted.clear();
    pending.clear();
    collectives.clear();
    pendingFailure = 0;
    gridSize = 3;
    uvcBindGridService(nullptr);
    uvcBindGridService(&service);
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "messages");
    ASSERT_NE(pool_, nullptr);
    for (HostMessageSink*& sink : sinks_) {
      sink = host::createJournal("process sink", false);
      ASSERT_NE(sink, nullptr);
    }
    host::takeJournalMessages(host_->consoleSink());
  }
  void TearDown() override {
    uvcBindGridService(nullptr);
    for (HostMessageSink* sink : sinks_) sink->release(sink);
    pool_->release(pool_);
    HostTest::TearDown();
  }
  // The record of process `rank`, with a sink of its own and the relay into it.
  UvcNodeRecord record(int32_t rank, int32_t role = kUvcRoleNode) {
    UvcNodeRecord r{};
    r.role = role;
    r.sink = sinks_[rank];
    r.pool = pool_;
    r.relay = UvcRelayContext{sinks_[rank], pool_, nullptr, 0, 0, 0};
    return r;
  }
  static std::vector<Line> lines(HostMessageSink* sink) {
    std::vector<Line> out;
    for (const host::JournalMessage& m : host::takeJournalMessages(sink))
      out.push_back({m.level, host::toUtf8(m.text)});
    return out;
  }
  HostPool* pool_ = nullptr;
  HostMessageSink* sinks_[3] = {};
};

TEST_F(GridNodeMessagesTest, TheRootPrintsEveryNodesLinesAtTheirSeverityWithTheNodesNumber) {
  // Node 1: a relayed error (its marker), a note of two lines; node 2: one line; node 1 again
  // with nothing to say.
  UvcNodeRecord one = record(1), two = record(2);
  playing = 1;
  ASSERT_EQ(uvcReport(&one.relay, 4, kUvcExchangeFailedMessage), 0);
  host::sinkPrint(sinks_[1], 1, u"caf\u00e9 open\nsecond line\n");
  EXPECT_EQ(uvcGatherNodeMessages(&one), 0);
  EXPECT_EQ(sinks_[1]->hasMessages(sinks_[1]), 0);  // taken from the node's sink
  playing = 2;
  host::sinkPrint(sinks_[2], 3, u"%s", u"%2zsmall warning");
  EXPECT_EQ(uvcGatherNodeMessages(&two), 0);
  // Head {count, total}, lengths, node numbers and text.
  EXPECT_GT(wire.size(), 16u);
  playing = 0;
  UvcNodeRecord root = record(0);
  EXPECT_EQ(uvcGatherNodeMessages(&root), 0);
  EXPECT_TRUE(wire.empty());
  const std::vector<Line> expected = {
      {4, "The exchange between the grid's processes failed. [Node 1]"},
      {1, "caf\xC3\xA9 open [Node 1]"},
      {1, "second line [Node 1]"},
      {3, "small warning [Node 2]"},
  };
  EXPECT_EQ(lines(sinks_[0]), expected);
  // A process alone gathers nothing and sends nothing.
  gridSize = 1;
  host::sinkPrint(sinks_[0], 1, u"stays");
  EXPECT_EQ(uvcGatherNodeMessages(&root), 0);
  EXPECT_TRUE(wire.empty());
  EXPECT_EQ(lines(sinks_[0]), (std::vector<Line>{{1, "stays"}}));
}

TEST_F(GridNodeMessagesTest,
       AProcessThatSendsNothingOrNonsenseFailsTheExchangeAndTheOthersArePrinted) {
  UvcNodeRecord root = record(0);
  root.relay.sink = nullptr;  // failures go to the host's log
  const auto sendHead = [](std::vector<int32_t> words, const std::string& text = "") {
    for (int32_t word : words) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
      wire.insert(wire.end(), bytes, bytes + 4);
    }
    wire.insert(wire.end(), text.begin(), text.end());
  };
  const struct {
    const char* what;
    std::vector<int32_t> fromOne;  // what process 1 sent; process 2 sends nothing
    std::string text;
  } cases[] = {
      {"valid", {1, 2, 2, 1}, "ok"},
      {"negative count", {-1, 0}, ""},
      {"lengths that disagree with the total", {1, 3, 2, 1}, "abc"},
      {"a negative length", {2, 2, 4, -2, 1, 1}, "ab"},
      {"a short text", {1, 5, 5, 1}, "ab"},
  };
  for (const auto& c : cases) {
    wire.clear();
    sendHead(c.fromOne, c.text);
    EXPECT_EQ(uvcGatherNodeMessages(&root), int32_t(kUvcExchangeFailedMessage)) << c.what;
    const std::vector<Line> printed = lines(sinks_[0]);
    if (std::string(c.what) == "valid")
      EXPECT_EQ(printed, (std::vector<Line>{{1, "ok [Node 1]"}}));
    else
      EXPECT_TRUE(printed.empty()) << c.what;
    // One failure for process 2, which sent nothing, and one for a process 1 that sent nonsense.
    const size_t failures = std::string(c.what) == "valid" ? 1u : 2u;
    EXPECT_EQ(host::takeJournalMessages(host_->consoleSink()).size(), failures) << c.what;
  }
  // A service without exchanges bounded in time is not used: a collective could wait for good.
  GridServiceTable unbounded = service;
  unbounded.receiveWithin = nullptr;
  uvcBindGridService(nullptr);
  uvcBindGridService(&unbounded);
  EXPECT_EQ(uvcGatherNodeMessages(&root), int32_t(kUvcExchangeFailedMessage));
}

TEST_F(GridNodeMessagesTest, TheDrainPostsAMastersLinesAndPrintsWhatWasPostedToANode) {
  // A master's process (1) posts each line to the default root with its own number.
  playing = 1;
  UvcNodeRecord master = record(1, kUvcRoleMaster);
  ASSERT_EQ(uvcReport(&master.relay, 3, kUvcJobInterruptedMessage), 0);
  host::sinkPrint(sinks_[1], 1, u"first\nsecond");
  EXPECT_EQ(uvcDrainPendingOutput(&master), 0);
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].text, "%2zThe job on the grid node was interrupted.");
  EXPECT_EQ(posted[2].text, "second");
  for (const Posted& p : posted) {
    EXPECT_EQ(p.root, 0);
    EXPECT_EQ(p.node, 1);
  }
  // The root's own master record, or one printing to the host's log, posts nothing: its lines
  // stay where they are.
  posted.clear();
  playing = 0;
  UvcNodeRecord rootMaster = record(0, kUvcRoleMaster);
  host::sinkPrint(sinks_[0], 1, u"kept");
  EXPECT_EQ(uvcDrainPendingOutput(&rootMaster), 0);
  master.sink = nullptr;
  playing = 1;
  EXPECT_EQ(uvcDrainPendingOutput(&master), 0);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(lines(sinks_[0]), (std::vector<Line>{{1, "kept"}}));

  // A node's process prints what was posted to it, at most 1024 bytes at a time.
  playing = 0;
  UvcNodeRecord node = record(0);
  pending = {{1, "%1zbroken"}, {2, std::string(2500, 'x')}, {-1, "no node"}};
  EXPECT_EQ(uvcDrainPendingOutput(&node), 0);
  const std::vector<Line> expected = {
      {4, "broken [Node 1]"},
      {1, std::string(1024, 'x') + " [Node 2]"},
      {1, std::string(1024, 'x') + " [Node 2]"},
      {1, std::string(452, 'x') + " [Node 2]"},
      {1, "no node"},
  };
  EXPECT_EQ(lines(sinks_[0]), expected);
  // A failure of the service is relayed; a worker's record does neither.
  pendingFailure = 12;
  EXPECT_EQ(uvcDrainPendingOutput(&node), int32_t(kUvcExchangeFailedMessage));
  EXPECT_EQ(lines(sinks_[0]).size(), 1u);
  UvcNodeRecord worker = record(0, kUvcRoleWorker);
  EXPECT_EQ(uvcDrainPendingOutput(&worker), 0);
}

int32_t succeed(void*) { return 0; }

TEST_F(GridNodeMessagesTest, ANodeRequestGathersBeforeItAgreesAndStillAgreesAfterAFailedGathering) {
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.nodeWork = succeed;
  gridSize = 2;
  playing = 0;
  UvcNodeRecord root = record(0);
  // Process 1's line is on the wire; text posted to the root is printed after each exchange.
  const int32_t head[4] = {1, 5, 5, 1};
  const auto* bytes = reinterpret_cast<const uint8_t*>(head);
  wire.assign(bytes, bytes + sizeof head);
  wire.insert(wire.end(), {'h', 'e', 'l', 'l', 'o'});
  pending = {{1, "posted"}};
  EXPECT_EQ(uvcRunNodeRequest(&root, &request), 0);
  EXPECT_EQ(collectives,
            (std::vector<std::string>{"broadcast", "broadcast", "reduceAll", "reduceAll"}));
  EXPECT_EQ(lines(sinks_[0]), (std::vector<Line>{{1, "posted [Node 1]"}, {1, "hello [Node 1]"}}));
  // Nothing from process 1: the root still joins both agreements and reports the failure.
  collectives.clear();
  EXPECT_EQ(uvcRunNodeRequest(&root, &request), int32_t(kUvcExchangeFailedMessage));
  EXPECT_EQ(collectives,
            (std::vector<std::string>{"broadcast", "broadcast", "reduceAll", "reduceAll"}));
  // A drain that failed ends a request that otherwise succeeded with its failure.
  playing = 1;
  UvcNodeRecord node = record(1);
  pendingFailure = 12;
  EXPECT_EQ(uvcRunNodeRequest(&node, &request), int32_t(kUvcExchangeFailedMessage));
  EXPECT_EQ(node.outputStatus, int32_t(kUvcExchangeFailedMessage));
  pendingFailure = 0;
  EXPECT_EQ(uvcRunNodeRequest(&node, &request), 0);
  EXPECT_EQ(node.outputStatus, 0);
}

}  // namespace
