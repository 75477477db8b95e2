// The vxcalder module (time-series model manager): its exported entry points. The entry builds
// the manager extension, through which outside procedures open sessions.
#include "manager/manager_extension.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxcalder", "IMAGE=  Tidemark time-series model manager")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxcalder(HostServices* host, HostMessageSink* sink) {
  try {
    return mgrCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
