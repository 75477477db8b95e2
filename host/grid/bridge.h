// The distributed-computing bridge `qordamson` (tidemark/host/grid_bridge_abi.h): a procedure
// step that asks for grid nodes (PERFORMANCE NODES=n) gets them from here. Under a launcher the
// launch's processes are the grid; a process started alone starts n node processes of its own
// on this machine through the message-passing library's dynamic process management (the
// `tidemark` program itself, in node mode), joins them into one grid with the master first, and
// ends them when the step releases the bridge. Starting nodes that fails or does not finish
// within the grid's time limit is reported, and the step runs in process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tidemark/host/abi.h"

namespace host::grid {

// The sibling factory the command registers under the name "qordamson".
void* createGridBridge(HostServices* services, HostMessageSink* sink);

// The same bridge with the node program named by the caller (the command uses its own
// executable); tests name one that cannot start.
void* createGridBridgeWith(HostServices* services, const std::filesystem::path& nodeProgram);

// The switch with which the bridge starts the node program: `tidemark <switch> <module dir>`.
inline constexpr const char* kSpawnedNodeSwitch = "--grid-node";

// A node process started by the bridge: joins its master's grid, serves it until the master
// ends it, and shuts the library down. 0, or 1 when there is no master to serve.
int serveSpawnedNode(HostServices* services);

// At the end of the command: shuts the message-passing library down when a bridge started it
// (and no start is still hanging inside it).
void finishBridgeLibrary();

}  // namespace host::grid
