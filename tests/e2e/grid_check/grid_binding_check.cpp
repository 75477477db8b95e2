// A program for mpirun: every process makes a grid runner through the grid binding (agreeing
// the status with the others), then drives each message word of the runner's data block over
// Open MPI and checks what arrives against values each process can work out for itself: its
// rank and the grid's size, a broadcast from the default root, reductions, gathers, a scatter,
// all-to-all exchanges, point-to-point and non-blocking messages, the node record's own
// exchange of a large byte block, named objects from every node to the master, a node request
// whose failure on one process every process learns, the node messages gathered at the root and
// the text a master's process posts drained there, a process that takes no part in a gathering
// reported after the time limit, and an unknown type code refused. Prints one
// line per process ("... ok" or what failed); exit code 0 when all of this process's checks held.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "host/grid/grid_service.h"
#include "host/grid/grid_session.h"
#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "runtime/host_binding.h"
#include "ucengine/grid_binding.h"
#include "ucengine/grid_node_messages.h"
#include "ucengine/grid_object_exchange.h"

namespace {

int failures = 0;
std::string failed;

void check(bool ok, const char* what) {
  if (ok) return;
  ++failures;
  failed += std::string(" ") + what;
}

template <class F>
F at(void** block, int word) {
  return reinterpret_cast<F>(block[word]);
}

int32_t lastRankWork(void* instance) { return *static_cast<int32_t*>(instance); }
int32_t succeed(void*) { return 0; }
// A result callback that fails on the process whose number it is handed.
int32_t failOnRank(void* rank, void* failing, void*) {
  return *static_cast<int32_t*>(rank) == *static_cast<int32_t*>(failing) ? 8 : 0;
}

// A node's objects: two series of its own and an empty marker.
int32_t writeNodeObjects(void* user, void* store) {
  const int32_t node = *static_cast<int32_t*>(user);
  auto* objects = static_cast<TaskRunnerStore*>(store);
  std::vector<double> first(1000 + node), second(3);
  for (size_t i = 0; i < first.size(); ++i) first[i] = node + 0.25 * double(i);
  for (size_t i = 0; i < second.size(); ++i) second[i] = -double(node) - double(i);
  int32_t status = objects->put(objects, "SERIES", first.data(), int64_t(first.size() * 8));
  if (status == 0) status = objects->put(objects, "DONE", nullptr, 0);
  if (status == 0) status = objects->put(objects, "SERIES", second.data(), int64_t(24));
  return status;
}

int32_t readNodeObjects(void* user, void* store) {
  const int32_t node = *static_cast<int32_t*>(user);
  auto* objects = static_cast<TaskRunnerStore*>(store);
  int64_t length = 0;
  const auto* first = static_cast<const double*>(objects->get(objects, "SERIES", 0, &length));
  if (first == nullptr || length != int64_t(8 * (1000 + node))) return 1;
  for (int i = 0; i < 1000 + node; ++i)
    if (first[i] != node + 0.25 * double(i)) return 2;
  const auto* second = static_cast<const double*>(objects->get(objects, "SERIES", 1, &length));
  if (second == nullptr || length != 24 || second[2] != -double(node) - 2.0) return 3;
  if (objects->get(objects, "DONE", 0, &length) == nullptr || length != 0) return 4;
  return objects->get(objects, "SERIES", 2, &length) == nullptr ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  std::string message;
  TaskRunnerNodeContext* grid = host::grid::startGrid(&argc, &argv, &message);
  if (grid == nullptr) {
    std::printf("grid check: not on a grid %s\n", message.c_str());
    return 2;
  }
  host::HostOptions options;
  options.readEnvironment = false;
  auto host = host::Host::create(options);
  host::grid::registerGridService(*host);
  rtBindHost(host->services());
  const int32_t me = grid->node, n = grid->nodeCount;

  int32_t status = -1;
  TaskRunner* runner = uvcCreateGridRunner(1, &status);
  check(runner != nullptr && status == 0, "runner");
  if (runner == nullptr) {
    std::printf("grid check rank %d of %d: no runner (%d)\n", me, n, status);
    host::grid::finishGrid(grid);
    return 1;
  }
  auto** block = static_cast<void**>(runner->data);
  using namespace uvcmsg;

  // A type code the service does not know forwards a null handle, which the service refuses
  // before the library sees it (nothing is sent).
  int32_t unsent = 1;
  check(at<TypedPoint>(block, 141)(&unsent, 1, 9, me, 1) != 0, "unknown type refused");
  int32_t rank = -1, size = -1;
  check(at<Out>(block, 139)(&rank) == 0 && rank == me, "rank");
  check(at<Out>(block, 140)(&size) == 0 && size == n, "size");

  // Word 149 from the default root (root -1: process 0).
  double value = me == 0 ? 42.5 : 0.0;
  check(at<Broadcast>(block, 149)(&value, 1, kGridTypeDouble, -1) == 0 && value == 42.5,
        "broadcast");

  // Words 150 and 151: sums and maxima of rank + 1.
  const int64_t mine = me + 1;
  int64_t sum = 0, largest = 0;
  check(at<ReduceAll>(block, 151)(&mine, &sum, 1, kGridTypeInt64, kGridReduceSum) == 0 &&
            sum == int64_t(n) * (n + 1) / 2,
        "reduce-all sum");
  check(at<ReduceAll>(block, 151)(&mine, &largest, 1, kGridTypeInt64, kGridReduceMax) == 0 &&
            largest == n,
        "reduce-all max");
  int64_t rooted = -1;
  check(at<Reduce>(block, 150)(&mine, &rooted, 1, kGridTypeInt64, kGridReduceProduct, 0) == 0,
        "reduce");
  int64_t factorial = 1;
  for (int k = 2; k <= n; ++k) factorial *= k;
  if (me == 0) check(rooted == factorial, "reduce product");

  // Words 152 to 156.
  const int32_t tenfold = 10 * me;
  std::vector<int32_t> gathered(n, -1), everyone(n, -1);
  check(at<RootedTwo>(block, 152)(&tenfold, 1, kGridTypeInt32, gathered.data(), 1, kGridTypeInt32,
                                  -1) == 0,
        "gather");
  if (me == 0)
    for (int k = 0; k < n; ++k) check(gathered[k] == 10 * k, "gather values");
  check(at<Two>(block, 153)(&tenfold, 1, kGridTypeInt32, everyone.data(), 1, kGridTypeInt32) == 0,
        "gather-all");
  for (int k = 0; k < n; ++k) check(everyone[k] == 10 * k, "gather-all values");
  std::vector<int32_t> parts(n);
  std::iota(parts.begin(), parts.end(), 100);
  int32_t part = -1;
  check(at<RootedTwo>(block, 154)(parts.data(), 1, kGridTypeInt32, &part, 1, kGridTypeInt32, 0) ==
                0 &&
            part == 100 + me,
        "scatter");
  std::vector<int32_t> out(n), in(n, -1);
  for (int k = 0; k < n; ++k) out[k] = 100 * me + k;
  check(at<Two>(block, 155)(out.data(), 1, kGridTypeInt32, in.data(), 1, kGridTypeInt32) == 0,
        "all-to-all");
  for (int k = 0; k < n; ++k) check(in[k] == 100 * k + me, "all-to-all values");
  // Process k sends k + 1 values to every process.
  std::vector<int32_t> sendCounts(n, me + 1), sendPlaces(n), receiveCounts(n), receivePlaces(n);
  std::vector<int32_t> sending(size_t(n) * (me + 1));
  int32_t total = 0;
  for (int k = 0; k < n; ++k) {
    sendPlaces[k] = k * (me + 1);
    for (int j = 0; j <= me; ++j) sending[size_t(sendPlaces[k] + j)] = 1000 * me + 10 * k + j;
    receiveCounts[k] = k + 1;
    receivePlaces[k] = total;
    total += k + 1;
  }
  std::vector<int32_t> receiving(size_t(total), -1);
  check(at<Counted>(block, 156)(sending.data(), sendCounts.data(), sendPlaces.data(),
                                kGridTypeInt32, receiving.data(), receiveCounts.data(),
                                receivePlaces.data(), kGridTypeInt32) == 0,
        "all-to-all counted");
  for (int k = 0; k < n; ++k)
    for (int j = 0; j <= k; ++j)
      check(receiving[size_t(receivePlaces[k] + j)] == 1000 * k + 10 * me + j,
            "all-to-all counted values");

  // Words 141 to 148: the master sends each node a value and waits for its answer without
  // blocking; a node answers with the value plus its rank.
  if (me == 0) {
    for (int node = 1; node < n; ++node) {
      int32_t asked = 7 * node, answer = -1;
      int64_t request = 0;
      check(at<TypedPoint>(block, 141)(&asked, 1, kGridTypeInt32, node, 5) == 0, "send");
      check(at<Start>(block, 144)(&answer, 1, kGridTypeInt32, node, 6, &request) == 0,
            "receive start");
      check(at<OnRequest>(block, 147)(&request) == 0 && answer == 8 * node, "wait");
    }
  } else {
    int32_t asked = -1;
    int64_t request = 0;
    int32_t done = 0;
    check(at<TypedPoint>(block, 142)(&asked, 1, kGridTypeInt32, 0, 5) == 0 && asked == 7 * me,
          "receive");
    asked += me;
    check(at<Start>(block, 143)(&asked, 1, kGridTypeInt32, 0, 6, &request) == 0, "send start");
    while (done == 0) check(at<TestRequest>(block, 148)(&request, &done) == 0, "test");
  }

  // Words 159 and 160: a node sends the master 3 MB through its record's exchange.
  GridServiceTable* service = uvcGridService();
  std::vector<uint8_t> bytes(3u << 20);
  if (me == 0) {
    for (int node = 1; node < n; ++node) {
      GridPeer peer{service->communicator, node, 9};
      UvcNodeRecord record{};
      record.communicator = &peer;
      std::fill(bytes.begin(), bytes.end(), 0);
      check(at<RecordReceive>(block, 160)(&record, bytes.data(), int64_t(bytes.size())) == 0,
            "record receive");
      bool same = true;
      for (size_t i = 0; i < bytes.size(); i += 4099) same = same && bytes[i] == uint8_t(i + node);
      check(same, "record bytes");
    }
  } else {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + me);
    GridPeer peer{service->communicator, 0, 9};
    UvcNodeRecord record{};
    record.communicator = &peer;
    int64_t sent = 0;
    check(at<RecordSend>(block, 159)(&record, bytes.data(), int64_t(bytes.size()), &sent) == 0 &&
              sent == int64_t(bytes.size()),
          "record send");
  }

  // Named objects from every node to the master: a node through its record's exchange, the
  // master's process through the service.
  const char zeros[24] = {};
  HostPool* pool = host->services()->createPool(host->services(), zeros, nullptr, "check");
  if (me == 0) {
    for (int32_t from = 1; from < n; ++from) {
      GridPeer peer{service->communicator, from, 11};
      UvcNodeRecord record{};
      record.role = kUvcRoleMaster;
      record.communicator = &peer;
      record.pool = pool;
      check(uvcReceiveObjects(&record, &from, readNodeObjects) == 0, "receive objects");
    }
  } else {
    GridPeer peer{service->communicator, 0, 11};
    UvcNodeRecord record{};
    record.role = kUvcRoleNode;
    record.communicator = &peer;
    record.pool = pool;
    int32_t from = me;
    check(uvcSendObjects(&record, &from, writeNodeObjects) == 0, "send objects");
  }
  pool->release(pool);

  // Word 138 on every process as a node: the last process's work fails with 3; it returns 3,
  // every other process learns of a failure elsewhere.
  UvcNodeRecord node{};
  node.role = kUvcRoleNode;
  int32_t outcome = me == n - 1 ? 3 : 0;
  TaskRunnerRequest request{};
  request.kind = kTaskRunnerRunAndCollect;
  request.instance = &outcome;
  request.nodeWork = lastRankWork;
  const int32_t ran = at<Run>(block, 138)(&node, &request);
  check(ran == (me == n - 1 ? 3 : kUvcGridExchangeStatus), "node request");

  // The counter kind with the result flag: every process takes the root's kind and counters,
  // the work succeeds, the result callback fails on process 1 only.
  int32_t failing = 1;
  UvcNodeRecord counted{};
  counted.role = kUvcRoleNode;
  int32_t myRank = me;
  counted.user = &myRank;
  for (int64_t& counter : counted.counters) counter = 100 + me;
  TaskRunnerRequest withResult{};
  withResult.kind = me == 0 ? kUvcCounterExchangeKind : kTaskRunnerRunAndCollect;
  withResult.resultFlag = 1;
  withResult.nodeWork = succeed;
  withResult.resultCallback = failOnRank;
  withResult.resultUser = &failing;
  const int32_t resulted = at<Run>(block, 138)(&counted, &withResult);
  check(resulted == (me == 1 ? 8 : kUvcGridExchangeStatus), "result callback status");
  check(counted.counters[0] == 100 && counted.counters[2] == 100, "counters from the root");

  // The node messages of a request: every other process's lines reach the default root's own
  // sink, each at its severity and followed by its node's number.
  HostPool* talk = host->services()->createPool(host->services(), zeros, nullptr, "talk");
  HostMessageSink* said = host::createJournal("process sink", false);
  UvcNodeRecord talking{};
  talking.role = kUvcRoleNode;
  talking.sink = said;
  talking.pool = talk;
  talking.relay = UvcRelayContext{said, talk, nullptr, 0, 0, 0};
  if (me != 0) {
    uvcReport(&talking.relay, 3, kUvcJobInterruptedMessage);
    host::sinkPrint(said, 1, u"node %d says hello", int(me));
  }
  TaskRunnerRequest plain{};
  plain.kind = kTaskRunnerRunAndCollect;
  plain.nodeWork = succeed;
  check(at<Run>(block, 138)(&talking, &plain) == 0, "request with messages");
  if (me == 0) {
    const std::vector<host::JournalMessage> kept = host::takeJournalMessages(said);
    check(kept.size() == size_t(2 * (n - 1)), "gathered count");
    for (int k = 1; k < n && kept.size() == size_t(2 * (n - 1)); ++k) {
      const host::JournalMessage& warning = kept[size_t(2 * (k - 1))];
      const host::JournalMessage& note = kept[size_t(2 * (k - 1) + 1)];
      check(warning.level == 3 &&
                host::toUtf8(warning.text) ==
                    "The job on the grid node was interrupted. [Node " + std::to_string(k) + "]",
            "gathered warning");
      check(note.level == 1 && host::toUtf8(note.text) == "node " + std::to_string(k) +
                                                              " says hello [Node " +
                                                              std::to_string(k) + "]",
            "gathered note");
    }
  }

  // (Text posted before the root's request ended would be drained inside it.)
  check(at<None>(block, 158)() == 0, "barrier before the drain");
  // The drain: a master's record on process 1 posts its lines through the service, and the
  // root's node record prints them when it drains (they may take a moment to arrive), a long
  // line 1024 bytes at a time.
  if (me == 1) {
    UvcNodeRecord poster = talking;
    poster.role = kUvcRoleMaster;
    host::sinkPrint(said, 1, u"posted by a master");
    host::sinkPrint(said, 3, u"%s", std::u16string(2500, u'y').c_str());
    check(uvcDrainPendingOutput(&poster) == 0, "post");
  }
  if (me == 0) {
    const std::string tag = " [Node 1]";
    std::vector<std::string> drained;
    for (int attempt = 0; attempt < 5000 && drained.size() < 4; ++attempt) {
      check(uvcDrainPendingOutput(&talking) == 0, "drain");
      for (const host::JournalMessage& m : host::takeJournalMessages(said))
        drained.push_back(host::toUtf8(m.text));
      if (drained.size() < 4) usleep(2000);
    }
    check(drained ==
              std::vector<std::string>{"posted by a master" + tag, std::string(1024, 'y') + tag,
                                       std::string(1024, 'y') + tag, std::string(452, 'y') + tag},
          "drained text");
  }

  // A process that takes no part in a gathering (the last): the root reports it after the
  // grid's time limit instead of waiting for good, and still prints the others' lines.
  if (me != n - 1) {
    if (me != 0) host::sinkPrint(said, 1, u"still heard");
    const int32_t gathered = uvcGatherNodeMessages(&talking);
    if (me == 0) {
      check(gathered == int32_t(kUvcExchangeFailedMessage), "silent process reported");
      int heard = 0;
      for (const host::JournalMessage& m : host::takeJournalMessages(said))
        heard += host::toUtf8(m.text).starts_with("still heard [Node ") ? 1 : 0;
      check(heard == n - 2, "others heard");
    } else {
      check(gathered == 0, "gathering sent");
    }
  }
  said->release(said);
  talk->release(talk);

  check(at<None>(block, 158)() == 0, "barrier");
  uvcDestroyGridRunner(runner);
  rtBindHost(nullptr);
  if (failures == 0)
    std::printf("grid check rank %d of %d: ok\n", me, n);
  else
    std::printf("grid check rank %d of %d: failed:%s\n", me, n, failed.c_str());
  std::fflush(stdout);
  host.reset();
  host::grid::finishGrid(grid);
  return failures == 0 ? 0 : 1;
}
