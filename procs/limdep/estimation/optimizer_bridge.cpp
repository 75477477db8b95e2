// Loading the optimizer bridge `qorcedar` once per step and releasing its server at step end.
#include <algorithm>
#include <string>

#include "procs/limdep/estimation/fit_handoff.h"
#include "procs/limdep/frame/host_thunks.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {

namespace {

constexpr const char* kBridgeName = "qorcedar";

// Whether the bridge could be loaded and its entry filled the block with a usable server.
bool loadAndEnter(ProcHost* host, OptimizerServerBlock& block) {
  if (host == nullptr || host->loadInterfaceBridge == nullptr || host->findBridgeEntry == nullptr)
    return false;
  void* handle = nullptr;
  if (hostLoadBridge(host, kBridgeName, kOptimizerBridgeInterface, 1, &handle, 1) != 0)
    return false;
  block.bridgeHandle = handle;
  void* entry = nullptr;
  // A bridge that answers without an entry has no server to run: that is a failed load too, so
  // the estimation never calls through an empty block.
  if (hostFindBridgeEntry(host, handle, &entry) != 0 || entry == nullptr) return false;
  void* instance = nullptr;
  if (reinterpret_cast<OptimizerBridgeEntry>(entry)(&block, &instance) != 0) return false;
  return block.ops != nullptr && block.kernels != nullptr && block.options != nullptr &&
         block.results != nullptr;
}

}  // namespace

int32_t ldvLoadOptimizerBridge(ProcedureContext& context, OptimizerSession& session) {
  session.block = OptimizerServerBlock{};
  session.loaded = false;
  if (loadAndEnter(context.host, session.block)) {
    session.loaded = true;
    return 0;
  }
  // A server the entry half made is given back before the block is cleared.
  if (session.block.ops != nullptr && session.block.ops->serverRelease != nullptr)
    session.block.ops->serverRelease(&session.block);
  session.block = OptimizerServerBlock{};
  if (context.host != nullptr && context.host->log != nullptr) {
    const std::string line = std::string("could not load ") + kBridgeName +
                             " bridge: Your installation of QOR is likely not correct.";
    context.host->log(context.host, kProcError, 0, 0, line.c_str());
  }
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgOptimizerNotLoadable);
  context.status = std::max(context.status, 4);
  return 1;
}

void ldvReleaseOptimizer(OptimizerSession& session) {
  if (session.loaded && session.block.ops != nullptr && session.block.ops->serverRelease != nullptr)
    session.block.ops->serverRelease(&session.block);
  session.block = OptimizerServerBlock{};
  session.loaded = false;
}

}  // namespace limdep
