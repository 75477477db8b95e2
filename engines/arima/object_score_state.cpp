// Attribute 111 of the ARIMA model object: the state a score document stores for the fitted
// model. The score state is not part of this engine yet, so the attribute says that the service
// is not available (a caller that writes score documents skips the model).
#include <cstring>

#include "engines/arima/arima_object.h"
#include "framework/status_trace.h"

int32_t armScoreStateAttribute(ModelObject* object, void* result) {
  ArimaObjectData* data = armObjectData(object);
  void* none = nullptr;
  std::memcpy(result, &none, sizeof none);
  if (data->fittedModel == nullptr) {
    return moTraceStatus(object, kMoNotAllowed, kArmSourceObject, __LINE__);
  }
  return moTraceStatus(object, kMoNoService, kArmSourceObject, __LINE__);
}
