// The grid binding: each message word of the runner's data block reaches its operation of the
// distributed-computing service with the type, reduction and root translated (an unknown type
// code or reduction kind forwards a null handle, root -1 the service's default root); node
// roles and thread counts; a node request run, refused or failing in its exchange; the grid
// runner made and destroyed through the host's runner with a service of the test's own; and
// the message relay to the host's log or, behind a severity marker, to another sink.
#include "ucengine/grid_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform/host.h"
#include "host/host_fixture.h"
#include "host/platform/host_impl.h"
#include "ucengine/grid_relay.h"

namespace {

// What the last service operation received.
struct Call {
  std::string op;
  void* type = nullptr;
  void* secondType = nullptr;
  void* reduction = nullptr;
  int32_t root = -99;
  void* communicator = nullptr;
  int64_t value = 0;  // a count, code, length or peer as the operation has it
};
Call last;
std::vector<std::pair<std::string, int64_t>> calls;  // every operation and its value, in order
bool failExchange = false;
bool emptyStep = false;  // the root's step record arrives empty

int32_t record(const char* op, void* type, void* communicator, int64_t value = 0) {
  calls.emplace_back(op, value);
  last = Call{};
  last.op = op;
  last.type = type;
  last.communicator = communicator;
  last.value = value;
  return 0;
}

// A service of one process: collectives copy the send buffer to the receive buffer.
GridServiceTable fakeTable() {
  static int32_t handles[16];
  GridServiceTable t{};
  t.defaultRoot = 2;
  for (int i = 0; i < 7; ++i) t.types[i] = &handles[i];
  t.communicator = &handles[7];
  t.reduceKind1 = &handles[8];
  t.reduceKind2 = &handles[9];
  t.reduceKind3 = &handles[10];
  t.reduceKind4 = &handles[11];
  t.reduceKind5 = &handles[12];
  t.broadcast = [](void* buffer, int32_t count, void* type, int32_t root, void* c) {
    if (emptyStep && count == 12) std::memset(buffer, 0, 12);
    record("broadcast", type, c, count);
    last.root = root;
    return 0;
  };
  t.rank = [](void* c, int32_t* rank) {
    *rank = 0;
    return record("rank", nullptr, c);
  };
  t.size = [](void* c, int32_t* size) {
    *size = 1;
    return record("size", nullptr, c);
  };
  t.send = [](const void*, int32_t count, void* type, int32_t peer, int32_t, void* c) {
    record("send", type, c, count);
    last.root = peer;
    return 0;
  };
  t.receive = [](void*, int32_t count, void* type, int32_t, int32_t, void* c, void*) {
    return record("receive", type, c, count);
  };
  t.abort = [](void* c, int32_t code) { return record("abort", nullptr, c, code); };
  t.barrier = [](void* c) { return record("barrier", nullptr, c); };
  t.reduce = [](const void*, void*, int32_t count, void* type, void* op, int32_t root, void* c) {
    record("reduce", type, c, count);
    last.reduction = op;
    last.root = root;
    return 0;
  };
  t.reduceAll = [](const void* send, void* receive, int32_t count, void* type, void* op, void* c) {
    record("reduceAll", type, c, count);
    last.reduction = op;
    if (failExchange) return 15;
    std::memcpy(receive, send, sizeof(int32_t) * static_cast<size_t>(count));
    return 0;
  };
  t.sendStart = [](const void*, int32_t, void* type, int32_t, int32_t, void* c, int64_t* r) {
    *r = 77;
    return record("sendStart", type, c);
  };
  t.receiveStart = [](void*, int32_t, void* type, int32_t, int32_t, void* c, int64_t* r) {
    *r = 78;
    return record("receiveStart", type, c);
  };
  t.requestFree = [](int64_t* r) { return record("requestFree", nullptr, nullptr, *r); };
  t.requestCancel = [](int64_t* r) { return record("requestCancel", nullptr, nullptr, *r); };
  t.requestWait = [](int64_t* r, void*) { return record("requestWait", nullptr, nullptr, *r); };
  t.requestTest = [](int64_t* r, int32_t* done, void*) {
    *done = 1;
    return record("requestTest", nullptr, nullptr, *r);
  };
  t.peerSend = [](GridPeer* peer, const void*, int64_t length, int64_t* sent) {
    *sent = length;
    record("peerSend", nullptr, peer->communicator, length);
    last.root = peer->peer;
    return 0;
  };
  t.peerReceive = [](GridPeer* peer, void*, int64_t length) {
    record("peerReceive", nullptr, peer->communicator, length);
    last.root = peer->peer;
    return 0;
  };
  t.gather = [](const void*, int32_t, void* st, void*, int32_t, void* rt, int32_t root, void* c) {
    record("gather", st, c);
    last.secondType = rt;
    last.root = root;
    return 0;
  };
  t.scatter = [](const void*, int32_t, void* st, void*, int32_t, void* rt, int32_t root, void* c) {
    record("scatter", st, c);
    last.secondType = rt;
    last.root = root;
    return 0;
  };
  t.gatherAll = [](const void*, int32_t, void* st, void*, int32_t, void* rt, void* c) {
    record("gatherAll", st, c);
    last.secondType = rt;
    return 0;
  };
  t.allToAll = [](const void*, int32_t, void* st, void*, int32_t, void* rt, void* c) {
    record("allToAll", st, c);
    last.secondType = rt;
    return 0;
  };
  t.allToAllCounted = [](const void*, const int32_t*, const int32_t*, void* st, void*,
                         const int32_t*, const int32_t*, void* rt, void* c) {
    record("allToAllCounted", st, c);
    last.secondType = rt;
    return 0;
  };
  return t;
}

GridServiceTable service = fakeTable();

class GridBindingTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    failExchange = false;
    emptyStep = false;
    uvcBindGridService(nullptr);
    uvcBindGridService(&service);
    uvcInstallMessageOperations(block_);
  }
  void TearDown() override {
    uvcBindGridService(nullptr);
    HostTest::TearDown();
  }
  template <class F>
  F at(int word) {
    return reinterpret_cast<F>(block_[word]);
  }
  void* block_[kUvcRunnerBlockWords] = {};
};

using namespace uvcmsg;

TEST_F(GridBindingTest, EachWordReachesItsServiceOperationOverTheServicesCommunicator) {
  int32_t value = 0, values[4] = {};
  int64_t request = 0;
  int32_t counts[1] = {1}, displacements[1] = {0};
  UvcNodeRecord node{};
  GridPeer peer{&value, 0, 5};
  node.communicator = &peer;
  int64_t sent = 0;
  const struct {
    int word;
    std::function<int32_t()> call;
    const char* op;
    void* communicator;
  } cases[] = {
      {139, [&] { return at<Out>(139)(&value); }, "rank", service.communicator},
      {140, [&] { return at<Out>(140)(&value); }, "size", service.communicator},
      {141, [&] { return at<TypedPoint>(141)(values, 4, 3, 1, 9); }, "send", service.communicator},
      {142, [&] { return at<TypedPoint>(142)(values, 4, 3, 1, 9); }, "receive",
       service.communicator},
      {143, [&] { return at<Start>(143)(values, 4, 3, 1, 9, &request); }, "sendStart",
       service.communicator},
      {144, [&] { return at<Start>(144)(values, 4, 3, 1, 9, &request); }, "receiveStart",
       service.communicator},
      {145, [&] { return at<OnRequest>(145)(&request); }, "requestFree", nullptr},
      {146, [&] { return at<OnRequest>(146)(&request); }, "requestCancel", nullptr},
      {147, [&] { return at<OnRequest>(147)(&request); }, "requestWait", nullptr},
      {148, [&] { return at<TestRequest>(148)(&request, &value); }, "requestTest", nullptr},
      {149, [&] { return at<Broadcast>(149)(values, 4, 3, 1); }, "broadcast", service.communicator},
      {150, [&] { return at<Reduce>(150)(values, values, 1, 3, 1, 0); }, "reduce",
       service.communicator},
      {151, [&] { return at<ReduceAll>(151)(values, values, 1, 3, 1); }, "reduceAll",
       service.communicator},
      {152, [&] { return at<RootedTwo>(152)(values, 1, 3, values, 1, 3, 0); }, "gather",
       service.communicator},
      {153, [&] { return at<Two>(153)(values, 1, 3, values, 1, 3); }, "gatherAll",
       service.communicator},
      {154, [&] { return at<RootedTwo>(154)(values, 1, 3, values, 1, 3, 0); }, "scatter",
       service.communicator},
      {155, [&] { return at<Two>(155)(values, 1, 3, values, 1, 3); }, "allToAll",
       service.communicator},
      {156,
       [&] {
         return at<Counted>(156)(values, counts, displacements, 3, values, counts, displacements,
                                 3);
       },
       "allToAllCounted", service.communicator},
      {157, [&] { return at<Code>(157)(4); }, "abort", service.communicator},
      {158, [&] { return at<None>(158)(); }, "barrier", service.communicator},
      // The record's own exchange: its communicator handle, not the service's.
      {159, [&] { return at<RecordSend>(159)(&node, values, 16, &sent); }, "peerSend", &value},
      {160, [&] { return at<RecordReceive>(160)(&node, values, 16); }, "peerReceive", &value},
  };
  for (const auto& c : cases) {
    last = Call{};
    EXPECT_EQ(c.call(), 0) << c.word;
    EXPECT_EQ(last.op, c.op) << c.word;
    EXPECT_EQ(last.communicator, c.communicator) << c.word;
  }
  // The request word the service filled is the one later operations get.
  at<Start>(143)(values, 4, 3, 1, 9, &request);
  at<OnRequest>(147)(&request);
  EXPECT_EQ(last.value, 77);
  EXPECT_EQ(sent, 16);
  // Without a bound service every word fails as an exchange that failed.
  uvcBindGridService(nullptr);
  EXPECT_EQ(at<None>(158)(), kUvcGridExchangeStatus);
  EXPECT_EQ(at<RecordSend>(159)(&node, values, 16, &sent), kUvcGridExchangeStatus);
}

TEST_F(GridBindingTest, TypeCodesReductionKindsAndTheDefaultRootAreTranslated) {
  int32_t values[2] = {};
  // Type codes 1 to 7 are the service's handles; any other code forwards a null handle.
  for (int32_t code : {0, 1, 3, 7, 8, 9, -1}) {
    at<TypedPoint>(141)(values, 1, code, 1, 0);
    void* expected = code >= 1 && code <= 7 ? service.types[code - 1] : nullptr;
    EXPECT_EQ(last.type, expected) << code;
  }
  const std::pair<int32_t, void*> kinds[] = {{1, service.reduceKind1},
                                             {2, service.reduceKind2},
                                             {3, service.reduceKind3},
                                             {4, service.reduceKind4},
                                             {5, service.reduceKind5},
                                             {6, nullptr},
                                             {0, nullptr}};
  for (const auto& [kind, handle] : kinds) {
    at<ReduceAll>(151)(values, values, 1, 3, kind);
    EXPECT_EQ(last.reduction, handle) << kind;
  }
  // Root -1 is the service's default root (2 here); any other root goes as it is.
  const std::pair<int32_t, int32_t> roots[] = {{-1, 2}, {0, 0}, {3, 3}};
  for (const auto& [root, forwarded] : roots) {
    at<Broadcast>(149)(values, 1, 3, root);
    EXPECT_EQ(last.root, forwarded) << "broadcast " << root;
    at<Reduce>(150)(values, values, 1, 3, 3, root);
    EXPECT_EQ(last.root, forwarded) << "reduce " << root;
    EXPECT_EQ(last.reduction, service.reduceKind3);
    at<RootedTwo>(152)(values, 1, 1, values, 1, 9, root);
    EXPECT_EQ(last.root, forwarded) << "gather " << root;
    EXPECT_EQ(last.type, service.types[0]);
    EXPECT_EQ(last.secondType, nullptr);
    at<RootedTwo>(154)(values, 1, 6, values, 1, 6, root);
    EXPECT_EQ(last.root, forwarded) << "scatter " << root;
  }
}

TEST_F(GridBindingTest, RolesAndThreadCountsOfANodeRecord) {
  const std::pair<int32_t, int32_t> roles[] = {{10, 1}, {11, 4}, {3, 3}, {0, 0}, {7, 7}};
  for (const auto& [role, reported] : roles) {
    UvcNodeRecord node{};
    node.role = role;
    EXPECT_EQ(at<Role>(137)(&node), reported) << role;
  }

  // The owner's configuration comes from its object property 6.
  static UvcGridConfiguration configuration{};
  TaskRunner owner{};
  owner.objectProperty = [](TaskRunner*, int32_t id, int32_t* error) -> void* {
    *error = 0;
    return id == 6 ? &configuration : nullptr;
  };
  // Without the host's processor count the master's process takes 1.
  configuration = {1, 0, 3, 2, 9, 0};
  UvcNodeRecord master{};
  master.role = kUvcRoleMaster;
  master.owner = &owner;
  EXPECT_EQ(at<Configure>(136)(&master, 0, 0, 0), 0);
  EXPECT_EQ(master.threadCount, 1);
  const int64_t cpus = 6;
  ASSERT_EQ(services_->setNamedValue(services_, u"host.cpucount", 13, 1, kNamedValueInteger, &cpus,
                                     8, 0, 0),
            0);
  const struct {
    UvcGridConfiguration configuration;
    int32_t role;
    int32_t threads;
    int32_t second;
  } cases[] = {
      {{1, 4, 3, 2, 9, 0}, 10, 4, 4},  // the per-node count when it is given
      {{1, 0, 3, 2, 9, 0}, 10, 3, 3},  // a node without a per-node count: the first count
      {{1, 0, 0, 5, 9, 0}, 11, 5, 1},  // ... else the second; role 11 keeps 1 as second count
      {{1, 0, 0, 0, 9, 0}, 11, 1, 1},  // ... else 1
      {{1, 0, 3, 2, 9, 0}, 3, 6, 6},   // the master's process: the host's processor count
      {{0, 4, 3, 2, 9, 0}, 10, 1, 1},  // threads not enabled
  };
  for (const auto& c : cases) {
    configuration = c.configuration;
    UvcNodeRecord node{};
    node.role = c.role;
    node.owner = &owner;
    EXPECT_EQ(at<Configure>(136)(&node, 0, 0, 0), 0);
    EXPECT_EQ(node.threadCount, c.threads) << c.role << " " << c.configuration.perNodeCount;
    EXPECT_EQ(node.secondThreadCount, c.second) << c.role;
    EXPECT_EQ(node.configurationWord, 9);
  }
}

int32_t workStatus = 0;
int32_t workRuns = 0;
int32_t nodeWork(void*) {
  ++workRuns;
  return workStatus;
}

TEST_F(GridBindingTest, ANodeRequestRunsOnlyOnANodeAndAgreesItsStatus) {
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.nodeWork = nodeWork;
  UvcNodeRecord node{};
  workRuns = 0;
  node.role = kUvcRoleMaster;
  EXPECT_EQ(at<uvcmsg::Run>(138)(&node, &request), kUvcNotANode);
  node.role = kUvcRoleWorker;
  EXPECT_EQ(at<uvcmsg::Run>(138)(&node, &request), kUvcNotANode);
  EXPECT_EQ(workRuns, 0);
  node.role = kUvcRoleNode;
  EXPECT_EQ(at<uvcmsg::Run>(138)(&node, nullptr), kUvcNodeJobNoRequest);
  for (int32_t status : {0, 5}) {
    workStatus = status;
    EXPECT_EQ(at<uvcmsg::Run>(138)(&node, &request), status);
    EXPECT_EQ(node.status, status);
    EXPECT_EQ(last.op, "reduceAll");  // every process learns the outcome
    EXPECT_EQ(last.reduction, service.reduceKind1);
  }
  // An exchange that fails is relayed to the host's log and becomes the status.
  workStatus = 0;
  failExchange = true;
  host::takeJournalMessages(host_->consoleSink());
  EXPECT_EQ(at<uvcmsg::Run>(138)(&node, &request), static_cast<int32_t>(kUvcExchangeFailedMessage));
  const std::vector<host::JournalMessage> logged = host::takeJournalMessages(host_->consoleSink());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, 4);
  EXPECT_EQ(host::toUtf8(logged[0].text), "The exchange between the grid's processes failed.");
}

TEST_F(GridBindingTest, ANodeJobAgreesItsKindAndStepFromTheRootBeforeTheWork) {
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.nodeWork = nodeWork;
  UvcNodeRecord node{};
  node.role = kUvcRoleNode;
  using Calls = std::vector<std::pair<std::string, int64_t>>;
  // The kind (4 bytes) and the step record (12) come from the default root; the counters
  // (24 bytes) only for the counter kind; then the node messages are gathered (a process alone
  // has only its rank and size to learn) and the job's and the result's statuses agreed.
  const struct {
    int32_t kind;
    bool empty;
    int32_t status;
    Calls expected;
  } cases[] = {
      {kTaskRunnerRunAndCollect,
       false,
       0,
       {{"broadcast", 4},
        {"broadcast", 12},
        {"rank", 0},
        {"size", 0},
        {"reduceAll", 1},
        {"reduceAll", 1}}},
      {kUvcCounterExchangeKind,
       false,
       0,
       {{"broadcast", 4},
        {"broadcast", 12},
        {"broadcast", 24},
        {"rank", 0},
        {"size", 0},
        {"reduceAll", 1},
        {"reduceAll", 1}}},
      // An empty step record: nothing runs and nothing further is exchanged.
      {kTaskRunnerRunAndCollect, true, kUvcNodeEmptyStep, {{"broadcast", 4}, {"broadcast", 12}}},
  };
  for (const auto& c : cases) {
    request.kind = c.kind;
    emptyStep = c.empty;
    workRuns = 0;
    workStatus = 0;
    calls.clear();
    EXPECT_EQ(at<uvcmsg::Run>(138)(&node, &request), c.status) << c.kind;
    EXPECT_EQ(calls, c.expected) << c.kind;
    EXPECT_EQ(workRuns, c.empty ? 0 : 1);
    EXPECT_EQ(node.status, c.status);
  }
  // The job itself, without a request.
  EXPECT_EQ(uvcNodeJob(&node, nullptr, nullptr), kUvcNodeJobNoRequest);
}

// A `vxyor` of the test's own, counting its releases; its table is the fake service or none.
int32_t releases = 0;
bool offerTable = true;
struct FakeGrid {
  GridServiceExtension table;
};
void* makeFakeGrid(HostServices*, HostMessageSink*) {
  auto* grid = new FakeGrid{};
  host::fillSiblingHeader(grid->table, "vxyor", [](GridServiceExtension* g) {
    ++releases;
    delete reinterpret_cast<FakeGrid*>(g);
  });
  grid->table.table = [](GridServiceExtension*) { return offerTable ? &service : nullptr; };
  return &grid->table;
}

TEST_F(GridBindingTest, AGridRunnerCarriesTheMessageWordsAndReleasesTheServiceWithIt) {
  uvcBindGridService(nullptr);
  host_->registerSibling("vxyor", makeFakeGrid);
  releases = 0;
  offerTable = true;
  int32_t status = -1;
  TaskRunner* runner = uvcCreateGridRunner(0, &status);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(uvcGridService(), &service);
  auto** block = static_cast<void**>(runner->data);
  for (int w = kUvcMessageFirstWord; w < kUvcRunnerBlockWords; ++w)
    EXPECT_EQ(block[w], block_[w]) << w;
  ASSERT_NE(block[kUvcRunnerServiceWord], nullptr);
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(uvcDestroyGridRunner(runner), 0);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(uvcDestroyGridRunner(nullptr), 0);

  // With reporting on, the status is agreed among the processes first (one here).
  runner = uvcCreateGridRunner(1, &status);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(last.op, "reduceAll");
  uvcDestroyGridRunner(runner);

  // A process that is not on a grid gets no runner, status 1, and nothing stays loaded.
  offerTable = false;
  releases = 0;
  EXPECT_EQ(uvcCreateGridRunner(0, &status), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(releases, 1);
}

TEST_F(GridBindingTest, TheRelayMarksTheSeverityForAnotherSinkAndUsesTheHostsServiceOtherwise) {
  HostMessageSink* other = host::createJournal("node sink", false);
  ASSERT_NE(other, nullptr);
  const char zeros[24] = {};
  HostPool* pool = services_->createPool(services_, zeros, nullptr, "relay");
  ASSERT_NE(pool, nullptr);
  UvcRelayContext context{other, pool, nullptr, 0, 0, 0};
  const std::string text = "The exchange between the grid's processes failed.";
  const std::pair<int32_t, std::string> marked[] = {{4, "%1z"}, {3, "%2z"}, {2, "%3z"}};
  for (const auto& [severity, marker] : marked) {
    EXPECT_EQ(uvcReport(&context, severity, kUvcExchangeFailedMessage), 0);
    const std::vector<host::JournalMessage> kept = host::takeJournalMessages(other);
    ASSERT_EQ(kept.size(), 1u) << severity;
    EXPECT_EQ(host::toUtf8(kept[0].text), marker + text) << severity;
    EXPECT_EQ(kept[0].level, severity);
  }
  EXPECT_EQ(context.highestSeverity, 4);
  // A severity without a marker, the host's own sink and no context go to the host's log.
  host::takeJournalMessages(host_->consoleSink());
  UvcRelayContext own{host_->consoleSink(), pool, nullptr, 0, 0, 0};
  EXPECT_EQ(uvcReport(&context, 1, kUvcJobInterruptedMessage), 0);
  EXPECT_EQ(uvcReport(&own, 3, kUvcJobInterruptedMessage), 0);
  EXPECT_EQ(uvcReport(nullptr, 4, kUvcJobInterruptedMessage), 0);
  EXPECT_TRUE(host::takeJournalMessages(other).empty());
  const std::vector<host::JournalMessage> logged = host::takeJournalMessages(host_->consoleSink());
  ASSERT_EQ(logged.size(), 3u);
  for (const host::JournalMessage& message : logged) {
    EXPECT_EQ(host::toUtf8(message.text), "The job on the grid node was interrupted.");
    EXPECT_EQ(message.status, static_cast<int32_t>(kUvcJobInterruptedMessage));
  }
  EXPECT_EQ(logged[1].level, 3);
  // A text buffer that cannot grow: 1100, and nothing printed.
  UvcRelayContext poolless{other, nullptr, nullptr, 0, 0, 0};
  EXPECT_EQ(uvcReport(&poolless, 4, kUvcExchangeFailedMessage), kUvcRelayNoMemory);
  EXPECT_TRUE(host::takeJournalMessages(other).empty());
  pool->release(pool);
  other->release(other);
}

}  // namespace
