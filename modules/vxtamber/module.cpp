// The vxtamber module (intermittent demand forecasting engine): its exported entry points. The
// entry builds the engine's extension header, through which the model manager creates
// intermittent demand model objects and runs the intermittency test.
#include "engines/idm/idm_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxtamber", "IMAGE=  Tidemark intermittent demand forecasting engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxtamber(HostServices* host, HostMessageSink* sink) {
  try {
    return idmCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
