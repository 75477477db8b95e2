// Bounded waits of the grid: a message-passing request is polled until it completes or the
// grid's time limit passes, so a process that has gone or stopped answering is reported to the
// caller instead of holding it for good. Shared by the grid's session and its service.
#pragma once

#include <mpi.h>

#include <chrono>
#include <cstdint>

namespace host::grid {

using GridClock = std::chrono::steady_clock;

// Statuses of the grid (negative: the runner's, not the computation's).
inline constexpr int32_t kGridExchangeFailed = -1129;
inline constexpr int32_t kGridNodeTimedOut = -1131;

// The grid's time limit: TIDEMARK_GRID_TIMEOUT seconds, 300 when it is not a positive number.
std::chrono::seconds gridTimeLimitSetting();

// What a request is, for giving it up: a receive's cancellation completes here (its buffer is
// the library's no longer); a send's request is freed, and the library may still read the
// bytes of a send given up on, so their owner keeps them.
enum class GridRequestKind { kSend, kReceive };

// Polls `request` until it completes (0), fails (kGridExchangeFailed) or the deadline passes
// (kGridNodeTimedOut, the request given up on as its kind says).
int32_t waitWithin(MPI_Request& request, GridClock::time_point deadline,
                   GridRequestKind kind = GridRequestKind::kSend);

}  // namespace host::grid
