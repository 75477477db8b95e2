// The vxbrindle module (forecast score evaluator): its exported entry points. The entry builds
// the extension header whose interface block creates score objects.
#include "runtime/module_exports.h"
#include "score/score_object.h"

TM_DEFINE_VERSION_STAMP("vxbrindle", "IMAGE=  Tidemark forecast score evaluator")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxbrindle(HostServices* host, HostMessageSink* sink) {
  try {
    return scCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
