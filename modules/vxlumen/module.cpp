// The vxlumen module (model-specification service): its exported entry points. The entry builds
// the spec-service extension, through which outside procedures open SpecServices and create
// standalone spec nodes.
#include "runtime/module_exports.h"
#include "spec/spec_service.h"

TM_DEFINE_VERSION_STAMP("vxlumen", "IMAGE=  Tidemark model-specification service")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxlumen(HostServices* host, HostMessageSink* sink) {
  try {
    return specCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
