// The vxcalder module (time-series model manager): its exported entry points.
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxcalder", "IMAGE=  Tidemark time-series model manager")
TM_DEFINE_EXTENSION_BINDING()

// The module's entry gives its extension header; until the module's service is built it
// gives none, which the host reports as a failed load.
TM_EXPORT void* vxcalder(HostServices*, HostMessageSink*) { return nullptr; }
