// The vxhollin module (unobserved components forecasting engine): its exported entry points.
// The entry builds the engine's extension header, through which the model manager creates UCM
// model objects.
#include "engines/ucm/ucm_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxhollin", "IMAGE=  Tidemark unobserved components forecasting engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxhollin(HostServices* host, HostMessageSink* sink) {
  try {
    return ucmCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
