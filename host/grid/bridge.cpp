// The bridge's two sides. The master's: the step's grid options, the nodes it starts (through
// MPI_Comm_spawn of the node program, oversubscribing this machine when it has fewer
// processors than processes), and the grid over master and nodes that the task runner uses
// while the bridge is open. The node's: join the master's grid, serve it, leave.
//
// Starting the library and the nodes runs on a helper thread that the master waits for with the
// grid's time limit: a start that fails inside the library can block for good, and the step must
// run on in process instead. After such a start the library is never called again by this
// process (that is the one process-wide fact kept here, as the library's own state is
// process-wide).
#include "host/grid/bridge.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/grid/grid_session.h"
#include "host/grid/mpi_library.h"
#include "host/platform/host_impl.h"
#include "runtime/table_word.h"
#include "tidemark/host/grid_bridge_abi.h"
#include "tidemark/host/task_runner_abi.h"

namespace host::grid {
namespace {

// PERFORMANCE statement positions the bridge reads.
constexpr int kNodesSlot = 3;
constexpr int kTimeoutSlot = 11;

constexpr char16_t kGridObject[] = u"TASKRUNNER.GRID";

std::atomic<bool> libraryStuck{false};    // a start never came back: leave the library alone
std::atomic<bool> libraryStarted{false};  // a bridge started the library in this process

// The communicators stay null handles (the library's, once it is loaded) until spawnNodes.
struct Spawned {
  MPI_Comm intercomm = nullptr;
  MPI_Comm merged = nullptr;
  std::string failure;  // empty on success
};

std::string mpiText(int code) {
  char text[MPI_MAX_ERROR_STRING] = {};
  int length = 0;
  if (mpi().Error_string(code, text, &length) != MPI_SUCCESS)
    return "error " + std::to_string(code);
  return std::string(text, static_cast<size_t>(length));
}

// Starts the library (when no one has) and `nodes` node processes, and joins them with this
// process into one communicator, this process first. Runs on the helper thread.
Spawned spawnNodes(const std::string& program, const std::string& moduleDir, int nodes) {
  Spawned out;
  if (!loadMpi(&out.failure)) return out;
  out.intercomm = out.merged = mpi().commNull;
  int initialised = 0;
  mpi().Initialized(&initialised);
  if (initialised == 0) {
    int provided = 0;
    if (mpi().Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
      out.failure = "the message-passing library could not start";
      return out;
    }
    libraryStarted = true;
    // The grid is driven from the step's thread, not from the thread that started the library.
    if (provided < MPI_THREAD_SERIALIZED) {
      out.failure = "the message-passing library cannot be used from the step's thread";
      return out;
    }
  }
  mpi().Comm_set_errhandler(mpi().commSelf, mpi().errorsReturn);
  MPI_Info info = mpi().infoNull;
  mpi().Info_create(&info);
  mpi().Info_set(info, "map_by", "node:OVERSUBSCRIBE");
  std::vector<char*> arguments = {const_cast<char*>(kSpawnedNodeSwitch),
                                  const_cast<char*>(moduleDir.c_str()), nullptr};
  std::vector<int> codes(static_cast<size_t>(nodes), MPI_SUCCESS);
  const int spawned = mpi().Comm_spawn(program.c_str(), arguments.data(), nodes, info, 0,
                                       mpi().commSelf, &out.intercomm, codes.data());
  mpi().Info_free(&info);
  if (spawned != MPI_SUCCESS) {
    out.failure = "the node processes could not be started (" + mpiText(spawned) + ")";
    return out;
  }
  for (int code : codes)
    if (code != MPI_SUCCESS) {
      out.failure = "a node process could not be started (" + mpiText(code) + ")";
      return out;
    }
  if (const int merged = mpi().Intercomm_merge(out.intercomm, 0, &out.merged);
      merged != MPI_SUCCESS) {
    out.failure = "the node processes could not be joined (" + mpiText(merged) + ")";
    out.merged = mpi().commNull;
  }
  return out;
}

struct BridgeObject {
  GridBridgeService table;  // first: the table pointer is the bridge
  HostServices* services = nullptr;
  std::filesystem::path nodeProgram;
  bool open = false;
  int32_t nodesAsked = 0;
  int32_t timeoutAsked = 0;  // GRIDTIMEOUT= (0: not given)
  GridBridgeAnswer answer{};
  std::string message;
  // A launcher's grid (the host's grid object when the bridge opened), whose wait limit the
  // step may change for its duration.
  TaskRunnerNodeContext* launched = nullptr;
  int32_t launchedTimeout = 0;
  // The nodes this bridge started and the grid over them.
  Spawned spawned;
  TaskRunnerNodeContext* grid = nullptr;
  void* previousGridObject = nullptr;
};

BridgeObject* bridgeOf(GridBridgeService* table) { return reinterpret_cast<BridgeObject*>(table); }

TaskRunnerNodeContext* launchGrid(HostServices* services) {
  HostImpl* host = hostImplOf(services);
  void* object = nullptr;
  int64_t size = sizeof object;
  if (host == nullptr || host->readNamedValue(kGridObject, kNamedValueObject, &object, &size) != 0)
    return nullptr;
  auto* grid = static_cast<TaskRunnerNodeContext*>(object);
  return grid != nullptr && grid->node == 0 && grid->nodeCount > 1 ? grid : nullptr;
}

int32_t statementInteger(const ProcStatement* statement, int slot) {
  if (statement == nullptr || statement->values == nullptr) return 0;
  const ProcValue& value = statement->values[slot];
  return value.present != 0 && value.number >= 0 && value.number < 2147483647.0
             ? static_cast<int32_t>(value.number)
             : 0;
}

int32_t bridgeOpen(GridBridgeService* table, const GridBridgeArgs* args) {
  BridgeObject* bridge = bridgeOf(table);
  if (args == nullptr) return kGridBridgeNotOpen;
  bridge->nodesAsked = statementInteger(args->performance, kNodesSlot);
  bridge->timeoutAsked = statementInteger(args->performance, kTimeoutSlot);
  bridge->answer = GridBridgeAnswer{};
  bridge->answer.processes = 1;
  bridge->launched = launchGrid(bridge->services);
  if (bridge->launched != nullptr) {
    // Under a launcher its processes are the grid, whatever NODES= asked for.
    bridge->launchedTimeout = gridTimeout(bridge->launched);
    if (bridge->timeoutAsked > 0) setGridTimeout(bridge->launched, bridge->timeoutAsked);
    bridge->answer.processes = bridge->launched->nodeCount;
    bridge->answer.timeoutSeconds = gridTimeout(bridge->launched);
  } else if (bridge->nodesAsked > 0) {
    bridge->answer.processes = bridge->nodesAsked + 1;
    bridge->answer.spawned = 1;
    bridge->answer.timeoutSeconds = bridge->timeoutAsked;
  }
  bridge->open = true;
  return 0;
}

int32_t bridgeQuery(GridBridgeService* table, int32_t code, GridBridgeAnswer** answer, int64_t) {
  BridgeObject* bridge = bridgeOf(table);
  if (answer != nullptr) *answer = nullptr;
  if (!bridge->open) return kGridBridgeNotOpen;
  if (code != kGridBridgeQueryGrid) return kGridBridgeUnknownQuery;
  if (answer != nullptr) *answer = &bridge->answer;
  return 0;
}

// The named extension loads and has a node entry (trusted, as on the nodes, only when it names
// itself as asked).
bool hasNodeEntry(HostServices* services, const std::u16string& name) {
  if (services == nullptr || services->loadExtension == nullptr) return false;
  void* loaded =
      services->loadExtension(services, name.c_str(), static_cast<int64_t>(name.size()), nullptr);
  if (loaded == nullptr) return false;
  auto* header = static_cast<ExtensionHeader*>(loaded);
  const std::string narrow(name.begin(), name.end());
  const bool entry = header->magic == kExtensionMagic && header->name != nullptr &&
                     narrow == header->name &&
                     reinterpret_cast<void**>(loaded)[kTaskRunnerNodeEntryWord] != nullptr;
  if (header->destroy != nullptr) header->destroy(header);
  return entry;
}

// Starts the nodes on the helper thread and waits for them within the time limit.
int32_t startNodes(BridgeObject& bridge) {
  if (libraryStuck) {
    bridge.message = "an earlier start of node processes never finished";
    return kGridBridgeNoNodes;
  }
  const std::string program = bridge.nodeProgram.string();
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    bridge.message = "the node program " + program + " cannot be run";
    return kGridBridgeNoNodes;
  }
  HostImpl* host = hostImplOf(bridge.services);
  const std::string moduleDir = host != nullptr ? host->moduleDir().string() : std::string();
  const int nodes = bridge.nodesAsked;
  auto started = std::make_shared<std::promise<Spawned>>();
  std::future<Spawned> result = started->get_future();
  std::thread helper([started, program, moduleDir, nodes] {
    started->set_value(spawnNodes(program, moduleDir, nodes));
  });
  const int32_t limit = bridge.timeoutAsked > 0 ? bridge.timeoutAsked : 300;
  if (result.wait_for(std::chrono::seconds(limit)) != std::future_status::ready) {
    libraryStuck = true;
    helper.detach();
    bridge.message = "the node processes did not start within " + std::to_string(limit) + " s";
    return kGridBridgeNoNodes;
  }
  helper.join();
  bridge.spawned = result.get();
  if (!bridge.spawned.failure.empty()) {
    bridge.message = bridge.spawned.failure;
    return kGridBridgeNoNodes;
  }
  bridge.grid = joinGrid(bridge.spawned.merged, false);
  if (bridge.timeoutAsked > 0) setGridTimeout(bridge.grid, bridge.timeoutAsked);
  bridge.answer.timeoutSeconds = gridTimeout(bridge.grid);
  return 0;
}

int32_t bridgeRemoteLoad(GridBridgeService* table, const char16_t* name, int64_t length, int64_t,
                         HostMessageSink*, uint64_t* handle) {
  BridgeObject* bridge = bridgeOf(table);
  if (handle != nullptr) *handle = 0;
  if (!bridge->open) return kGridBridgeNotOpen;
  if (name == nullptr || length <= 0 || handle == nullptr) return kGridBridgeNoNodeEntry;
  if (!hasNodeEntry(bridge->services, std::u16string(name, static_cast<size_t>(length)))) {
    bridge->message = "the computation cannot run on grid nodes";
    return kGridBridgeNoNodeEntry;
  }
  if (bridge->launched != nullptr) {
    bridge->message = "the processes of the launch";
    *handle = reinterpret_cast<uint64_t>(bridge->launched);
    return 0;
  }
  if (bridge->nodesAsked <= 0) return kGridBridgeNoNodes;
  if (bridge->grid == nullptr) {
    if (const int32_t status = startNodes(*bridge); status != 0) {
      bridge->answer.processes = 1;
      return status;
    }
    HostImpl* host = hostImplOf(bridge->services);
    int64_t size = sizeof bridge->previousGridObject;
    if (host->readNamedValue(kGridObject, kNamedValueObject, &bridge->previousGridObject, &size) !=
        0)
      bridge->previousGridObject = nullptr;
    host->setObject(kGridObject, bridge->grid);
  }
  bridge->message = std::to_string(bridge->nodesAsked) +
                    (bridge->nodesAsked == 1 ? " node process" : " node processes") +
                    " started on this machine";
  *handle = reinterpret_cast<uint64_t>(bridge->grid);
  return 0;
}

const char* bridgeMessage(GridBridgeService* table) {
  BridgeObject* bridge = bridgeOf(table);
  return bridge->message.empty() ? nullptr : bridge->message.c_str();
}

void bridgeRelease(GridBridgeService* table) {
  BridgeObject* bridge = bridgeOf(table);
  if (bridge->launched != nullptr && bridge->launchedTimeout > 0)
    setGridTimeout(bridge->launched, bridge->launchedTimeout);
  if (bridge->grid != nullptr) {
    if (HostImpl* host = hostImplOf(bridge->services))
      host->setObject(kGridObject, bridge->previousGridObject);
    // The nodes stop and the communicators go; one that did not arrive keeps its connection
    // (disconnecting would wait for it) and ends with the command.
    if (finishGrid(bridge->grid)) mpi().Comm_disconnect(&bridge->spawned.intercomm);
  }
  delete bridge;
}

// The bridge's words make threads, strings and paths: a failure of theirs (out of memory, a
// thread that cannot start) is a status, and the step runs in process.
constexpr RtWordStatuses kBridgeWordStatuses{kGridBridgeNoNodes, kGridBridgeNoNodes,
                                             kGridBridgeNoNodes};

}  // namespace

void* createGridBridgeWith(HostServices* services, const std::filesystem::path& nodeProgram) {
  return rtNoThrowOr<void*>(nullptr, nullptr, [&]() -> void* {
    auto bridge = std::make_unique<BridgeObject>();
    bridge->services = services;
    bridge->nodeProgram = nodeProgram;
    fillSiblingHeader(bridge->table, "qordamson",
                      rtNoThrowWord<bridgeRelease, kBridgeWordStatuses>);
    bridge->table.open = rtNoThrowWord<bridgeOpen, kBridgeWordStatuses>;
    bridge->table.query = rtNoThrowWord<bridgeQuery, kBridgeWordStatuses>;
    bridge->table.remoteLoad = rtNoThrowWord<bridgeRemoteLoad, kBridgeWordStatuses>;
    bridge->table.message = rtNoThrowWord<bridgeMessage, kBridgeWordStatuses>;
    return &bridge.release()->table;
  });
}

void* createGridBridge(HostServices* services, HostMessageSink* sink) {
  void* bridge = rtNoThrowOr<void*>(nullptr, nullptr, [&] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return createGridBridgeWith(services, error ? std::filesystem::path() : self);
  });
  if (bridge == nullptr) sinkReport(sink, 4, kHostStatusNoMemory);
  return bridge;
}

int serveSpawnedNode(HostServices* services) {
  if (!loadMpi()) return 1;
  // As on a launched grid: node work exchanges its objects from the thread group's workers.
  int provided = 0;
  if (mpi().Init_thread(nullptr, nullptr, MPI_THREAD_MULTIPLE, &provided) != MPI_SUCCESS) return 1;
  MPI_Comm parent = mpi().commNull;
  mpi().Comm_get_parent(&parent);
  if (parent == mpi().commNull) {
    mpi().Finalize();
    return 1;
  }
  mpi().Comm_set_errhandler(parent, mpi().errorsReturn);
  MPI_Comm merged = mpi().commNull;
  if (mpi().Intercomm_merge(parent, 1, &merged) != MPI_SUCCESS) return 1;
  TaskRunnerNodeContext* grid = joinGrid(merged, false);
  const int served = serveNode(grid, services);
  // Leaving together with the master lets the library shut down cleanly; a master that is gone
  // leaves the node to the launcher's clean-up.
  if (!finishGrid(grid)) return 1;
  mpi().Comm_disconnect(&parent);
  mpi().Finalize();
  return served;
}

void finishBridgeLibrary() {
  if (!libraryStarted || libraryStuck) return;
  int finalized = 0;
  mpi().Finalized(&finalized);
  if (finalized == 0) mpi().Finalize();
}

}  // namespace host::grid
