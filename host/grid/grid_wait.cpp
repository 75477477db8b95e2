// The grid's time limit and the bounded wait on one message-passing request.
#include "host/grid/grid_wait.h"

#include <cstdlib>
#include <thread>

#include "host/grid/mpi_library.h"

namespace host::grid {

std::chrono::seconds gridTimeLimitSetting() {
  const char* text = std::getenv("TIDEMARK_GRID_TIMEOUT");
  if (text == nullptr) return std::chrono::seconds(300);
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return std::chrono::seconds(end != text && *end == '\0' && seconds > 0 ? seconds : 300);
}

int32_t waitWithin(MPI_Request& request, GridClock::time_point deadline, GridRequestKind kind) {
  for (;;) {
    int done = 0;
    if (mpi().Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) return kGridExchangeFailed;
    if (done != 0) return 0;
    if (GridClock::now() > deadline) {
      mpi().Cancel(&request);
      // Cancelling a receive is local: it completes (cancelled, or received after all).
      if (kind == GridRequestKind::kReceive) {
        MPI_Status status{};
        int cancelled = 1;
        if (mpi().Wait(&request, &status) == MPI_SUCCESS) mpi().Test_cancelled(&status, &cancelled);
        return cancelled != 0 ? kGridNodeTimedOut : 0;
      }
      mpi().Request_free(&request);
      return kGridNodeTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace host::grid
