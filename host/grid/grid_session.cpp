// The message-passing side of the grid. Every operation is bounded in time: receives and the
// closing barrier are polled until a deadline (TIDEMARK_GRID_TIMEOUT seconds, default 300), so
// a node that fails or disappears is reported to the master's step instead of hanging it.
// Errors come back as return codes (MPI_ERRORS_RETURN), never as an abort.
#include "host/grid/grid_session.h"

#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace host::grid {
namespace {

// Statuses of collect (negative: the runner's, not the computation's).
constexpr int32_t kGridExchangeFailed = -1129;
constexpr int32_t kGridNodeTimedOut = -1131;
constexpr int kItemTag = 24;

struct Session {
  TaskRunnerNodeContext context{};
  std::chrono::seconds timeout{300};
};

Session* sessionOf(TaskRunnerNodeContext* context) {
  return static_cast<Session*>(context->transport);
}

// Polls `request` until it completes or the deadline passes (then it is cancelled).
int32_t waitBounded(MPI_Request& request, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int done = 0;
    if (MPI_Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) return kGridExchangeFailed;
    if (done != 0) return 0;
    if (std::chrono::steady_clock::now() > deadline) {
      MPI_Cancel(&request);
      MPI_Request_free(&request);
      return kGridNodeTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// One item travels as its two tags followed by its doubles (the layout both sides built
// from the same BY group, so the count is known on both).
int32_t collectItems(TaskRunnerNodeContext* context, int32_t itemCount, double* const* blocks,
                     const int64_t* doubles, int32_t* tags) {
  Session* session = sessionOf(context);
  const int node = context->node;
  const int nodes = context->nodeCount;
  const auto deadline = std::chrono::steady_clock::now() + session->timeout;
  int32_t status = 0;
  for (int32_t item = 0; item < itemCount; ++item) {
    const int owner = item % nodes;
    if (owner == 0 || (node != 0 && node != owner)) continue;
    std::vector<double> message(static_cast<size_t>(doubles[item]) + 1);
    MPI_Request request = MPI_REQUEST_NULL;
    int started = MPI_SUCCESS;
    if (node == owner) {
      // The tags travel in the first double's bytes.
      static_assert(sizeof(double) == 2 * sizeof(int32_t));
      std::memcpy(message.data(), tags + 2 * item, sizeof(double));
      std::memcpy(message.data() + 1, blocks[item], sizeof(double) * doubles[item]);
      started = MPI_Isend(message.data(), static_cast<int>(message.size()), MPI_DOUBLE, 0,
                          kItemTag, MPI_COMM_WORLD, &request);
    } else {
      if (status != 0) continue;  // a failed node: take no more of its items
      started = MPI_Irecv(message.data(), static_cast<int>(message.size()), MPI_DOUBLE, owner,
                          kItemTag, MPI_COMM_WORLD, &request);
    }
    if (started != MPI_SUCCESS) return kGridExchangeFailed;
    if (const int32_t waited = waitBounded(request, deadline); waited != 0) {
      if (node != 0) return waited;
      status = waited;
      continue;
    }
    if (node == 0) {
      std::memcpy(tags + 2 * item, message.data(), sizeof(double));
      std::memcpy(blocks[item], message.data() + 1, sizeof(double) * doubles[item]);
    }
  }
  return status;
}

std::chrono::seconds timeoutSetting() {
  const char* text = std::getenv("TIDEMARK_GRID_TIMEOUT");
  if (text == nullptr) return std::chrono::seconds(300);
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return std::chrono::seconds(end != text && *end == '\0' && seconds > 0 ? seconds : 300);
}

}  // namespace

TaskRunnerNodeContext* startGrid(int* argc, char*** argv, std::string* message) {
  // Only a launch by mpirun makes a grid; a plain start stays one process.
  const char* launched = std::getenv("OMPI_COMM_WORLD_SIZE");
  if (launched == nullptr || std::atoi(launched) < 2) return nullptr;
  int provided = 0;
  if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    if (message != nullptr) *message = "the message-passing library could not start";
    return nullptr;
  }
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  auto* session = new Session{};
  session->timeout = timeoutSetting();
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  session->context.node = rank;
  session->context.nodeCount = size;
  session->context.transport = session;
  session->context.collect = collectItems;
  return &session->context;
}

void finishGrid(TaskRunnerNodeContext* grid) {
  if (grid == nullptr) return;
  Session* session = sessionOf(grid);
  MPI_Request request = MPI_REQUEST_NULL;
  const auto deadline = std::chrono::steady_clock::now() + session->timeout;
  const bool together = MPI_Ibarrier(MPI_COMM_WORLD, &request) == MPI_SUCCESS &&
                        waitBounded(request, deadline) == 0;
  delete session;
  // A process that never arrived would hold the library's shutdown: end the launch instead.
  if (!together) MPI_Abort(MPI_COMM_WORLD, 1);
  MPI_Finalize();
}

}  // namespace host::grid
