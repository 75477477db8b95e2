// The vxgarnet module (ARIMA(X) forecasting engine): its exported entry points. The entry builds
// the engine's extension header, through which the model manager creates ARIMA model objects.
#include "engines/arima/arima_engine.h"
#include "runtime/module_exports.h"

TM_DEFINE_VERSION_STAMP("vxgarnet", "IMAGE=  Tidemark ARIMA(X) forecasting engine")
TM_DEFINE_EXTENSION_BINDING()

// Gives the extension header, or null (reported through the sink) when it cannot be built.
TM_EXPORT void* vxgarnet(HostServices* host, HostMessageSink* sink) {
  try {
    return armCreateExtension(host, sink);
  } catch (...) {
    return nullptr;
  }
}
