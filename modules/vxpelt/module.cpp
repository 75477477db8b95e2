// The vxpelt module (unobserved-components computation extension): its exported entry points.
// The entry builds the extension object, through which the unobserved components procedure
// creates its computation instance.
#include "runtime/module_exports.h"
#include "ucengine/pelt_extension.h"

TM_DEFINE_VERSION_STAMP("vxpelt", "IMAGE=  Tidemark unobserved-components computation extension")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension object, or null when its pool or records cannot be made.
TM_EXPORT void* vxpelt(HostServices* host, HostMessageSink* startData) {
  try {
    return uvcCreateExtension(host, startData);
  } catch (...) {
    return nullptr;
  }
}
