// The step's grid for the bootstrap. When the PERFORMANCE statement is given and a bootstrap is
// asked for, the distributed-computing bridge is opened with the statement; when its grid has
// more than one process (the nodes NODES= asks for, or a launcher's processes) it makes the grid
// ready for the computation extension and its handle goes into the extension's run options. A
// bridge that is missing or cannot make the nodes ready leaves the run in process, with a
// message that says why; nothing waits without a limit.
#pragma once

#include <cstdint>

#include "procs/ucm/ucm_context.h"
#include "tidemark/host/grid_bridge_abi.h"

namespace ucm {

// The most node processes PERFORMANCE NODES= may ask for: the nodes are started on this machine,
// so a count far beyond its processors (a typo such as NODES=400 for 4) is refused before any
// process starts. Four per processor, and never fewer than 8.
int32_t ucpMaxGridNodes();

class UcpGridBridge {
 public:
  UcpGridBridge() = default;
  ~UcpGridBridge() { release(); }
  UcpGridBridge(const UcpGridBridge&) = delete;
  UcpGridBridge& operator=(const UcpGridBridge&) = delete;

  // The grid handle for the run options, or 0 for a run in process.
  uint64_t prepare(UcpContext& context);
  // Ends the nodes the bridge started; after the computation that used them is gone.
  void release();
  // Processes of the step's grid, the master included (1 in process).
  int32_t processes() const { return processes_; }

 private:
  GridBridgeService* bridge_ = nullptr;
  int32_t processes_ = 1;
};

}  // namespace ucm
