// The diagnosis extension: entry, destroy, the lazily loaded optimizer and the mapping of
// session statuses to messages.
#include "diagnose/diag_extension.h"

#include "diagnose/session_state.h"

DiagExtensionData* dgExtensionOf(ExtensionHeader* header) {
  if (header == nullptr || header->interfaceBlock == nullptr) return nullptr;
  return static_cast<DiagExtensionData*>(
      static_cast<DiagInterfaceBlock*>(header->interfaceBlock)->data);
}

extern "C" ExtensionHeader* dgCreateExtension(HostServices*, HostMessageSink*) { return nullptr; }
extern "C" int32_t dgDestroy(ExtensionHeader*) { return 0; }
extern "C" int32_t dgStatusToMessage(HostMessageSink*, int32_t, const char16_t*, int64_t) {
  return 0;
}
OptimizerObject* dgLoadOptimizer(DiagSessionState&) { return nullptr; }
void dgReleaseOptimizer(DiagSessionState&, OptimizerObject*) {}
