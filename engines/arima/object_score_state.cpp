// Attribute 111 of the ARIMA model object: the score state of the fitted model (what a score
// document stores so that the model forecasts new input values without refitting), built on the
// first request after each estimate and kept until the next one.
#include <cstring>

#include "engines/arima/arima_object.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/score_state.h"
#include "framework/status_trace.h"

int32_t armScoreStateAttribute(ModelObject* object, void* result) {
  ArimaObjectData* data = armObjectData(object);
  if (data->scoreState == nullptr) {
    if (data->fittedModel == nullptr) {
      std::memset(result, 0, sizeof(void*));
      return moTraceStatus(object, kMoNotAllowed, kArmSourceObject, __LINE__);
    }
    // The methods the state knows; any other fits as conditional least squares.
    const int32_t method =
        data->options.method == kArimaxMethodMl || data->options.method == kArimaxMethodUls
            ? data->options.method
            : kArimaxMethodCls;
    ArimaScoreState* state = nullptr;
    const int32_t code = armScoreState(data->fittedModel, &data->series, data->fitSpan, method,
                                       data->pools.fit, data->pools.work, &state);
    data->pools.work->empty(data->pools.work);
    if (code != kArmStatusOk || state == nullptr) {
      std::memset(result, 0, sizeof(void*));
      const int32_t status =
          armNoteLibraryCode(object, code != kArmStatusOk ? code : kArmStatusNoMemory);
      return moTraceStatus(object, status, kArmSourceObject, __LINE__);
    }
    data->scoreState = state;
  }
  std::memcpy(result, &data->scoreState, sizeof(void*));
  return 0;
}
