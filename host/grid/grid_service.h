// The distributed-computing service `vxyor` on Open MPI: its table forwards every operation to
// the message-passing library over the launch's world communicator, with the library's element
// types and reductions behind the type codes and reduction kinds. Its text operations and its
// sends and receives "within" wait at most the grid's time limit (TIDEMARK_GRID_TIMEOUT).
// Outside an mpirun launch of more than one process the service has no table.
#pragma once

#include "host/platform/host.h"

namespace host::grid {

// Makes `vxyor` loadable by name on this host.
void registerGridService(Host& host);

}  // namespace host::grid
