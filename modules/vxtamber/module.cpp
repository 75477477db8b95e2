// The vxtamber module (intermittent demand forecasting engine): its exported entry points.
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxtamber", "IMAGE=  Tidemark intermittent demand forecasting engine")
TM_DEFINE_EXTENSION_BINDING()

// The module's entry gives its extension header; until the module's service is built it
// gives none, which the host reports as a failed load.
TM_EXPORT void* vxtamber(HostServices*, HostMessageSink*) { return nullptr; }
