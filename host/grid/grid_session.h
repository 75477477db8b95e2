// The grid under `mpirun`: every process of the launch runs the same program; process 0 is
// the master, which alone writes the listing, the report and the data sets, and the others are
// nodes that run their share of the task runner's items and send the results to the master.
// Without a launcher nothing here starts and the run stays in one process.
#pragma once

#include <cstdint>
#include <string>

#include "tidemark/host/task_runner_abi.h"

namespace host::grid {

// The grid of this launch, or null when the process was not started by a launcher with more
// than one process (or the message-passing library could not start; `message` says why).
// The session lasts until finishGrid.
TaskRunnerNodeContext* startGrid(int* argc, char*** argv, std::string* message);

// Waits (bounded) for every process to arrive, then shuts the library down.
void finishGrid(TaskRunnerNodeContext* grid);

}  // namespace host::grid
