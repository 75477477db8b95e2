// The vxsorrel module (exponential smoothing forecasting engine): its exported entry points. The
// entry builds the engine's extension header, through which the model manager creates smoothing
// model objects.
#include "engines/esm/esm_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxsorrel", "IMAGE=  Tidemark exponential smoothing forecasting engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxsorrel(HostServices* host, HostMessageSink* sink) {
  try {
    return esmCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
