// The table of the smoothing model object's engine codes and their host messages, and the
// transform names of parameter specifications.
#include "engines/esm/object_status.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "engines/esm/esm_state.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/weight_fit_records.h"
#include "runtime/messages.h"
#include "spec/keyword_tables.h"
#include "spec/spec_records.h"

namespace {

struct CodeMessage {
  int32_t code;
  uint32_t message;
};

// Codes with a message of their own; every other code takes the general message.
constexpr CodeMessage kCodeMessages[] = {
    {kEsmNoData, 0x833FE802u},
    {kEsmInvalidArgument, 0x833FE802u},
    {kEsmCodeNotAllowed, 0x833FE803u},
    {kEsmNotPositive, 0x833FE804u},
    {kEsmNoStart, 0x833FE805u},
    {kEsmDiverged, 0x833FE806u},
    {kEsmCodeTransformFailed, 0x833FE807u},
    {kEsmNoMemory, 0x833FE808u},
    {kEsmCodeNoMemoryOther, 0x833FE808u},
    {kEsmCodeDerivativeFailed, 0x833FE80Bu},
};

constexpr int32_t kSeverityError = 4;

}  // namespace

uint32_t esmCodeMessage(int32_t code) {
  if (code == kEsmOk || code == kEsmFitWarning) return 0;
  const auto* found = std::find_if(std::begin(kCodeMessages), std::end(kCodeMessages),
                                   [code](const CodeMessage& row) { return row.code == code; });
  return found != std::end(kCodeMessages) ? found->message : kEsmMessageGeneral;
}

int32_t esmReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  const uint32_t message = esmCodeMessage(code);
  if (message == 0 || sink == nullptr) return 0;
  const auto id = static_cast<int32_t>(message);
  if (message == kEsmMessageGeneral) {
    rtReportStatus(sink, kSeverityError, id, code, length, name);
  } else {
    rtReportStatus(sink, kSeverityError, id, length, name);
  }
  return 1;
}

int32_t esmTransformCode(const char16_t* name, int32_t length) {
  if (name == nullptr || length <= 0) return 0;
  // AUTO is the diagnosis' choice, never a smoothing model's own transform.
  const int32_t code = specTransformCode(std::u16string_view(name, static_cast<size_t>(length)), 0);
  return code == kSpecTransformAuto ? 0 : code;
}
