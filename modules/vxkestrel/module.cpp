// The vxkestrel module (forecast-combination engine): its exported entry points. The entry
// builds the engine's extension header, through which the model manager and the score
// evaluator create combination model objects.
#include "engines/combine/combine_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxkestrel", "IMAGE=  Tidemark forecast-combination engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxkestrel(HostServices* host, HostMessageSink* sink) {
  try {
    return combineCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
