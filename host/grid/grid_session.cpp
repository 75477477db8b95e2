// The message-passing side of the grid. Every wait of the master is bounded in time: sends and
// answers are polled until a deadline (TIDEMARK_GRID_TIMEOUT seconds, default 300), so a node
// that fails or disappears is reported to the master's step instead of hanging it; a node that
// once missed its deadline gets no more work. Errors come back as return codes
// (MPI_ERRORS_RETURN), never as an abort. Answers carry the sequence number of the work they
// answer, so a late answer to an earlier request is recognised and dropped.
#include "host/grid/grid_session.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/grid/grid_messages.h"
#include "host/grid/grid_wait.h"
#include "host/grid/mpi_library.h"
#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/tasks/object_store.h"
#include "host/tasks/node_messages.h"

namespace host::grid {
namespace {

constexpr int kWorkTag = 31;
constexpr int kAnswerTag = 32;
constexpr int kStopTag = 33;
constexpr int kResultTag = 34;

using Clock = GridClock;

struct Session {
  TaskRunnerNodeContext context{};
  MPI_Comm comm = mpi().commWorld;  // the grid's processes, the master first
  bool ownsLibrary = true;          // started the message-passing library (and shuts it down)
  std::chrono::seconds timeout{300};
  uint64_t sequence = 0;
  std::vector<char> lost;  // per node: it missed a deadline or could not be reached
  std::vector<std::vector<uint8_t>> abandoned;  // bytes of sends given up on
};

Session* sessionOf(TaskRunnerNodeContext* context) {
  return static_cast<Session*>(context->transport);
}

int32_t sendBounded(Session* session, std::vector<uint8_t> bytes, int peer, int tag,
                    Clock::time_point deadline) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return kGridExchangeFailed;
  MPI_Request request = mpi().requestNull;
  if (mpi().Isend(bytes.data(), static_cast<int>(bytes.size()), mpi().byteType, peer, tag,
                  session->comm, &request) != MPI_SUCCESS)
    return kGridExchangeFailed;
  const int32_t status = waitWithin(request, deadline);
  // A send given up on may still be read by the library: its bytes live until the end.
  if (status != 0) session->abandoned.push_back(std::move(bytes));
  return status;
}

// Receives the next message of `tag` from `peer`; with a deadline the wait is bounded, without
// one it polls (gently) until a message comes.
int32_t receive(MPI_Comm comm, int peer, int tag, std::vector<uint8_t>& bytes,
                const Clock::time_point* deadline, int* seenTag = nullptr) {
  MPI_Status status{};
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int found = 0;
    if (mpi().Iprobe(peer, tag, comm, &found, &status) != MPI_SUCCESS) return kGridExchangeFailed;
    if (found != 0) break;
    if (deadline != nullptr && Clock::now() > *deadline) return kGridNodeTimedOut;
    std::this_thread::sleep_for(pause);
    // An idle node backs off to a few milliseconds between looks.
    if (deadline == nullptr && pause < std::chrono::milliseconds(5)) pause *= 2;
  }
  int count = 0;
  if (mpi().Get_count(&status, mpi().byteType, &count) != MPI_SUCCESS || count < 0)
    return kGridExchangeFailed;
  bytes.assign(static_cast<size_t>(count), 0);
  if (mpi().Recv(bytes.data(), count, mpi().byteType, status.MPI_SOURCE, status.MPI_TAG, comm,
                 MPI_STATUS_IGNORE) != MPI_SUCCESS)
    return kGridExchangeFailed;
  if (seenTag != nullptr) *seenTag = status.MPI_TAG;
  return 0;
}

int32_t dispatchWork(TaskRunnerNodeContext* context, const char* extension, TaskRunnerStore* input,
                     int32_t threads) {
  Session* session = sessionOf(context);
  if (extension == nullptr || input == nullptr || context->node != 0) return kGridExchangeFailed;
  const std::vector<uint8_t> objects = static_cast<ObjectStore*>(input->data)->serialize();
  WorkMessage work;
  work.sequence = ++session->sequence;
  work.nodeCount = context->nodeCount;
  work.threads = threads > 0 ? threads : 1;
  work.extension = extension;
  const auto deadline = Clock::now() + session->timeout;
  int32_t status = 0;
  for (int node = 1; node < context->nodeCount; ++node) {
    if (session->lost[node] != 0) {
      if (status == 0) status = kGridNodeTimedOut;
      continue;
    }
    work.node = node;
    if (const int32_t sent =
            sendBounded(session, encodeWork(work, objects), node, kWorkTag, deadline);
        sent != 0) {
      session->lost[node] = 1;
      if (status == 0) status = sent;
    }
  }
  return status;
}

int32_t gatherAnswer(TaskRunnerNodeContext* context, int32_t node, TaskRunnerStore* output) {
  Session* session = sessionOf(context);
  if (node < 1 || node >= context->nodeCount || output == nullptr) return kGridExchangeFailed;
  if (session->lost[node] != 0) return kGridNodeTimedOut;
  const auto deadline = Clock::now() + session->timeout;
  for (;;) {
    std::vector<uint8_t> bytes;
    if (const int32_t received = receive(session->comm, node, kAnswerTag, bytes, &deadline);
        received != 0) {
      session->lost[node] = 1;
      return received;
    }
    ObjectStore objects;
    AnswerMessage answer;
    if (decodeAnswer(bytes.data(), static_cast<int64_t>(bytes.size()), answer, objects) != 0)
      return kGridMessageRefused;
    if (answer.sequence != session->sequence) continue;  // a late answer to earlier work
    // A node that failed sends back only the messages it issued, which explain the failure.
    static_cast<ObjectStore*>(output->data)->adopt(objects);
    return answer.status;
  }
}

// Runs one work message through the node entry of the extension it names. What goes wrong
// before the entry runs is told in the node's log, which travels to the master.
int32_t runWork(HostServices* services, HostMessageSink* log, const WorkMessage& work,
                ObjectStore& input, ObjectStore& output) {
  if (services == nullptr || services->loadExtension == nullptr) return kGridNoNodeEntry;
  const std::u16string name(work.extension.begin(), work.extension.end());
  void* loaded =
      services->loadExtension(services, name.c_str(), static_cast<int64_t>(name.size()), nullptr);
  if (loaded == nullptr) {
    sinkPrint(log, 4, u"The extension %s could not be loaded on this grid node.", name.c_str());
    return kGridNoNodeEntry;
  }
  auto* header = static_cast<ExtensionHeader*>(loaded);
  // Only an extension that names itself as asked is trusted to have a node entry.
  const bool named =
      header->magic == kExtensionMagic && header->name != nullptr && work.extension == header->name;
  auto entry =
      named ? reinterpret_cast<TaskRunnerNodeEntry*>(loaded)[kTaskRunnerNodeEntryWord] : nullptr;
  int32_t status = kGridNoNodeEntry;
  if (entry != nullptr) {
    TaskRunnerNodeWork node{work.node, work.nodeCount, work.threads,
                            0,         input.table(),  output.table()};
    status = entry(loaded, &node);
  } else {
    sinkPrint(log, 4, u"The extension %s has no entry for the work of a grid node.", name.c_str());
  }
  if (header->destroy != nullptr) header->destroy(header);
  return status;
}

// Moves what the node's log kept into its answer.
void attachNodeMessages(HostMessageSink* log, ObjectStore& output) {
  std::vector<NodeMessage> messages;
  for (JournalMessage& kept : takeJournalMessages(log))
    messages.push_back({static_cast<int32_t>(kept.level), std::move(kept.text)});
  if (messages.empty()) return;
  const std::vector<uint8_t> bytes = encodeNodeMessages(messages);
  output.put(kNodeMessagesObject, bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

TaskRunnerNodeContext* startGrid(int* argc, char*** argv, std::string* message) {
  // Only a launch by mpirun makes a grid; a plain start stays one process.
  const char* launched = std::getenv("OMPI_COMM_WORLD_SIZE");
  if (launched == nullptr || std::atoi(launched) < 2) return nullptr;
  if (!loadMpi(message)) return nullptr;
  // Node work runs on the thread group's workers and exchanges its objects from there, so the
  // library must accept calls from any thread, not only the one that started it.
  int provided = 0;
  if (mpi().Init_thread(argc, argv, MPI_THREAD_MULTIPLE, &provided) != MPI_SUCCESS) {
    if (message != nullptr) *message = "the message-passing library could not start";
    return nullptr;
  }
  return joinGrid(mpi().commWorld, true);
}

TaskRunnerNodeContext* joinGrid(MPI_Comm comm, bool ownsLibrary) {
  mpi().Comm_set_errhandler(comm, mpi().errorsReturn);
  auto* session = new Session{};
  session->comm = comm;
  session->ownsLibrary = ownsLibrary;
  session->timeout = gridTimeLimitSetting();
  int rank = 0, size = 1;
  mpi().Comm_rank(comm, &rank);
  mpi().Comm_size(comm, &size);
  session->lost.assign(static_cast<size_t>(size), 0);
  session->context.node = rank;
  session->context.nodeCount = size;
  session->context.transport = session;
  session->context.dispatch = dispatchWork;
  session->context.gather = gatherAnswer;
  return &session->context;
}

void setGridTimeout(TaskRunnerNodeContext* grid, int32_t seconds) {
  if (grid != nullptr && seconds > 0) sessionOf(grid)->timeout = std::chrono::seconds(seconds);
}

int32_t gridTimeout(const TaskRunnerNodeContext* grid) {
  const auto* session = grid != nullptr ? static_cast<const Session*>(grid->transport) : nullptr;
  return session != nullptr ? static_cast<int32_t>(session->timeout.count()) : 0;
}

int serveNode(TaskRunnerNodeContext* grid, HostServices* services) {
  if (grid == nullptr || grid->node == 0) return 1;
  Session* session = sessionOf(grid);
  // The node's log stays silent here: what it keeps travels with each answer to the master,
  // which prints it with the node's number.
  HostMessageSink* log = services != nullptr && services->errorSink != nullptr
                             ? services->errorSink(services)
                             : nullptr;
  setJournalEcho(log, false);
  for (;;) {
    std::vector<uint8_t> bytes;
    int tag = 0;
    if (receive(session->comm, 0, MPI_ANY_TAG, bytes, nullptr, &tag) != 0) return 1;
    if (tag == kStopTag) return 0;
    if (tag != kWorkTag) continue;
    ObjectStore input, output;
    WorkMessage work;
    AnswerMessage answer;
    // A message this node cannot read is answered with the refusal (when its sequence number
    // could be read at all), so the master's step reports it at once.
    answer.status = decodeWork(bytes.data(), static_cast<int64_t>(bytes.size()), work, input);
    answer.sequence = work.sequence;
    if (answer.status == 0) {
      answer.status = runWork(services, log, work, input, output);
    } else {
      sinkPrint(log, 4, u"A grid node could not read the work the master sent it.");
      answer.status = kGridMessageRefused;
    }
    if (answer.status != 0) output.clear();
    attachNodeMessages(log, output);
    const auto deadline = Clock::now() + session->timeout;
    if (sendBounded(session, encodeAnswer(answer, output.serialize()), 0, kAnswerTag, deadline) !=
        0)
      return 1;
  }
}

int32_t sendResultToMaster(TaskRunnerNodeContext* grid, std::vector<uint8_t> bytes) {
  if (grid == nullptr || grid->node == 0) return kGridExchangeFailed;
  return sendBounded(sessionOf(grid), std::move(bytes), 0, kResultTag, Clock::time_point::max());
}

int32_t receiveResultFromNode(TaskRunnerNodeContext* grid, int32_t node,
                              std::vector<uint8_t>& bytes) {
  if (grid == nullptr || grid->node != 0 || node < 1 || node >= grid->nodeCount)
    return kGridExchangeFailed;
  return receive(sessionOf(grid)->comm, node, kResultTag, bytes, nullptr);
}

bool finishGrid(TaskRunnerNodeContext* grid) {
  if (grid == nullptr) return true;
  Session* session = sessionOf(grid);
  const auto deadline = Clock::now() + session->timeout;
  if (grid->node == 0) {
    for (int node = 1; node < grid->nodeCount; ++node)
      if (session->lost[node] == 0) sendBounded(session, {}, node, kStopTag, deadline);
    // A joined grid with a lost node cannot come together: its master does not wait again.
    if (!session->ownsLibrary)
      for (char lost : session->lost)
        if (lost != 0) {
          delete session;
          return false;
        }
  }
  // The master bounds its wait; a node waits for the master as long as it takes (the launcher
  // ends the nodes when the master is gone).
  MPI_Request request = mpi().requestNull;
  const auto patience = grid->node == 0 ? deadline : Clock::time_point::max();
  const bool together =
      mpi().Ibarrier(session->comm, &request) == MPI_SUCCESS && waitWithin(request, patience) == 0;
  if (!session->ownsLibrary) {
    // A joined grid: its communicator goes back to whoever made it (a grid whose processes
    // did not all arrive keeps it: freeing would wait for them).
    if (together) mpi().Comm_free(&session->comm);
    delete session;
    return together;
  }
  // A process that never arrived would hold the library's shutdown: end the launch instead.
  if (!together) mpi().Abort(mpi().commWorld, 1);
  mpi().Finalize();
  delete session;
  return true;
}

}  // namespace host::grid
