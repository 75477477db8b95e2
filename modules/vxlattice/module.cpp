// The vxlattice module (external-model engine): its exported entry points. The entry builds the
// engine's extension header, through which the model manager creates external-model objects.
#include "engines/external/external_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxlattice", "IMAGE=  Tidemark external-model engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxlattice(HostServices* host, HostMessageSink* sink) {
  try {
    return extCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
