// The grid under `mpirun`: process 0 of the launch is the master, which runs the program and
// alone writes the listing, the report and the data sets; the other processes are nodes that
// wait for work. When a computation's request reaches the task runner, the master sends every
// node the request's named objects and the name of the extension that runs them; a node loads
// that extension, runs its share through the extension's node entry and sends its result
// objects back. Without a launcher nothing here starts and the run stays in one process.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/grid/grid_wait.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/task_runner_abi.h"

namespace host::grid {

// The grid of this launch, or null when the process was not started by a launcher with more
// than one process (or the message-passing library could not start; `message` says why).
// The session lasts until finishGrid.
TaskRunnerNodeContext* startGrid(int* argc, char*** argv, std::string* message);

// A grid over the processes of `comm` (process 0 the master), made by someone other than a
// launcher (the bridge's spawned nodes). With ownsLibrary, finishGrid shuts the library down;
// without, it only gives the communicator back.
TaskRunnerNodeContext* joinGrid(MPI_Comm comm, bool ownsLibrary);

// The master's wait limit in seconds (TIDEMARK_GRID_TIMEOUT, default 300, until set here).
void setGridTimeout(TaskRunnerNodeContext* grid, int32_t seconds);
int32_t gridTimeout(const TaskRunnerNodeContext* grid);

// A node's life: waits for work from the master and runs it through the extensions it names
// (loaded from `services`), until the master says the launch is over. 0, or 1 when the master
// could no longer be reached.
int serveNode(TaskRunnerNodeContext* grid, HostServices* services);

// The master tells the nodes the launch is over; then every process waits (bounded) for the
// others and shuts the library down (a joined grid only gives its communicator back). False
// when a process of a joined grid did not arrive.
bool finishGrid(TaskRunnerNodeContext* grid);

// The results of a command whose work the processes share (each takes its part of the series
// of `tidemark forecast`): a node sends its result to the master once, as bytes; the master
// takes each node's in turn. Neither wait has a limit: a node's part can take as long as the
// master's own, and a process that dies ends the launch (the launcher stops the others).
// 0, or kGridExchangeFailed.
int32_t sendResultToMaster(TaskRunnerNodeContext* grid, std::vector<uint8_t> bytes);
int32_t receiveResultFromNode(TaskRunnerNodeContext* grid, int32_t node,
                              std::vector<uint8_t>& bytes);

// Statuses of the grid besides those of its bounded waits (grid_wait.h).
inline constexpr int32_t kGridMessageRefused = -1132;  // a message that does not parse
inline constexpr int32_t kGridNoNodeEntry = -1133;     // the named extension has no node entry

}  // namespace host::grid
