// The grid bridge of a procedure step: opened with the PERFORMANCE statement, asked for its
// grid, and made to ready that grid for the computation extension.
#include "procs/ucm/ucm_grid_bridge.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>

#include "procs/ucm/ucm_message_group.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "tidemark/host/service_loading.h"

namespace ucm {
namespace {

constexpr char16_t kBridgeName[] = u"qordamson";
constexpr char16_t kExtensionName[] = u"vxpelt";

// The fallback covers both a null bridge and a null message, so callers get a usable string in
// either case.
std::string reasonOf(GridBridgeService* bridge, const char* fallback) {
  const char* text = bridge != nullptr ? bridge->message(bridge) : nullptr;
  return text != nullptr ? text : fallback;
}

}  // namespace

int32_t ucpMaxGridNodes() {
  constexpr int32_t kPerProcessor = 4, kLeast = 8;
  // hardware_concurrency() may return 0 when the count is unknown; the floor below then gives 8.
  // Capping at 4096 before the cast bounds the result at 16384, while 16 processors give 64.
  const auto processors =
      static_cast<int32_t>(std::min(std::thread::hardware_concurrency(), 4096u));
  return std::max(kLeast, kPerProcessor * processors);
}

// Returns a nonzero handle only once the extension is loaded on the grid; 0 leaves processes_ at
// 1. A bridge loaded here stays held even when 0 is returned, until release().
uint64_t UcpGridBridge::prepare(UcpContext& context) {
  processes_ = 1;
  if (!context.performance || context.bootstrapReplications < 2) return 0;
  // Only a step that asked for nodes hears that there are none.
  auto inProcess = [&](const std::string& reason) {
    if (context.gridNodes > 0)
      ucpMessage(context, kProcWarning, kMsgGridNodesNotAvailable, {reason});
    return uint64_t{0};
  };
  HostServices* services = context.host != nullptr ? context.host->services : nullptr;
  if (services == nullptr || services->loadExtension == nullptr)
    return inProcess("no distributed-computing bridge");
  bridge_ = hostLoadService<GridBridgeService>(services, kBridgeName, nullptr);
  if (bridge_ == nullptr) return inProcess("no distributed-computing bridge in this build");
  const GridBridgeArgs args{"UCM", 3, kUcpMessageGroup, 514, 0, context.performanceStatement, 3, 0};
  GridBridgeAnswer* answer = nullptr;
  // The order matters: the query runs only after a successful open, and answer is tested before it
  // is read below.
  if (bridge_->open(bridge_, &args) != 0 ||
      bridge_->query(bridge_, kGridBridgeQueryGrid, &answer, 0) != 0 || answer == nullptr)
    return inProcess(reasonOf(bridge_, "the bridge gave no grid"));
  if (answer->processes <= 1) return 0;
  uint64_t handle = 0;
  // The length leaves out the terminator, so 6 is passed for the 7-element array.
  if (bridge_->remoteLoad(bridge_, kExtensionName, std::size(kExtensionName) - 1, 0, nullptr,
                          &handle) != 0 ||
      handle == 0)
    return inProcess(reasonOf(bridge_, "the nodes could not be made ready"));
  // Set only after the load succeeds, so a count above 1 goes with a nonzero handle.
  processes_ = answer->processes;
  ucpMessage(context, kProcNote, kMsgBootstrapOnGrid,
             {std::to_string(processes_), reasonOf(bridge_, "grid ready")});
  return handle;
}

void UcpGridBridge::release() {
  if (bridge_ != nullptr) bridge_->release(bridge_);
  // Clearing the pointer makes a repeated call skip the bridge's own release.
  bridge_ = nullptr;
  processes_ = 1;
}

}  // namespace ucm
