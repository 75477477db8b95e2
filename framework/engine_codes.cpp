// Keeping and reporting an engine's library codes on its model object.
#include "framework/engine_codes.h"

#include <atomic>

#include "framework/model_operations.h"
#include "framework/variable_store.h"

// Carries an engine's library code onto its model object and, where a report is wanted, out to the
// object's sink. Both entry points store the code as the run status before any test, so it is kept
// even when nothing is reported. They then share one reporting path and differ only in its gate:
// one asks the progress notification, the other looks at the creation settings and the sink.
const MoCountedName* moDependentName(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->dependent == nullptr || state->dependent->name == nullptr) {
    return nullptr;
  }
  return &state->dependent->name->asWritten;
}

namespace {

// Reports the code under the dependent's name and counts the messages issued.
void reportCode(ModelObject* object, ModelPrivateState* state, int32_t code,
                MoCodeReporter report) {
  const MoCountedName* name = moDependentName(object);
  // An object without a dependent is reported under an empty name of length 0, not a null pointer.
  const int32_t issued = report(state->sink, code, name != nullptr ? name->units : u"",
                                name != nullptr ? name->length : 0);
  std::atomic_ref<int32_t>(state->messageCounter).fetch_add(issued);
}

}  // namespace

void moNoteEngineCode(ModelObject* object, int32_t code, int32_t event, MoCodeReporter report) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return;
  state->options.runStatus = code;
  if (moNotifyProgress(object, event, code) == 0) return;
  reportCode(object, state, code, report);
}

void moReportWarningCode(ModelObject* object, int32_t code, MoCodeReporter report) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return;
  state->options.runStatus = code;
  if (state->settings.reportStatuses == 0 || state->sink == nullptr) return;
  reportCode(object, state, code, report);
}
