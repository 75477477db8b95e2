// The vxmorel module (automatic diagnosis engine): its exported entry points. The entry builds
// the extension header, through which a caller opens diagnosis sessions.
#include "diagnose/diag_extension.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxmorel", "IMAGE=  Tidemark automatic diagnosis engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxmorel(HostServices* host, HostMessageSink* sink) {
  try {
    return dgCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
