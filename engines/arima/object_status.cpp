// The two tables of the ARIMA model object's statuses: library code to object status, and
// library code to host message with its severity.
#include "engines/arima/object_status.h"

#include <algorithm>
#include <iterator>

#include "engines/arima/arima_status.h"
#include "engines/arima/preliminary_estimates.h"
#include "runtime/messages.h"

namespace {

// Turns a library code into the model object's status, a severity and a host message. Each mapping
// reads the code alone and keeps no state. armReportStatus joins message and severity and sends
// them through the sink, while armReportForecastReach sends its warning without the table.
struct CodeMessage {
  int32_t code;
  uint32_t message;
};

// Codes with a message of their own; every other code takes the general message.
constexpr CodeMessage kCodeMessages[] = {
    {kArmCodeUnstable, 0x833FF002u},
    {kArmCodeSingular, 0x833FF003u},
    {kArmCodeDampingLimit, 0x833FF004u},
    {kArmCodeNoConvergence, 0x833FF005u},
    {kArmStatusNoMemory, kArmMessageNoMemory},
    {kArmStatusTooFewObservations, 0x833FF009u},
    {kArmStatusConstantSeries, 0x833FF00Au},
    {kArmCodeDataUnusable, 0x833FF00Bu},
    {kArmStatusNotPositiveDefinite, 0x833FF00Cu},
    {kArmStatusInputMissingValues, 0x833FF00Du},
    {kArmStatusTransformFailed, 0x833FF00Eu},
    {kArmStatusStartValuesFailed, 0x833FF00Fu},
    {kArmStatusFilterFailed, 0x833FF010u},
    {kArmStatusInputNoOverlap, kArmMessageInputNoOverlap},
    {kArmStatusInputFilterFailed, 0x833FF012u},
    {kArmCodeForecastFailed, 0x833FF013u},
    {kArmCodeForecastRecursionFailed, 0x833FF014u},
};

// These four codes get severity 3. Only 101 and 102 also map to status 2, so 104 and 105 are
// reported as warnings yet give status -9.
bool isWarning(int32_t code) {
  return code == kArmCodeUnstable || code == kArmCodeSingular || code == kArmCodeDampingLimit ||
         code == kArmCodeNoConvergence;
}

}  // namespace

int32_t armStatusToObject(int32_t code) {
  if (code == kArmStatusOk) return 0;
  if (code == kArmCodeUnstable || code == kArmCodeSingular) return 2;
  if (code == kArmStatusNoMemory) return -1;
  return -9;
}

int32_t armCodeSeverity(int32_t code) { return isWarning(code) ? 3 : 4; }

uint32_t armCodeMessage(int32_t code) {
  // A code without a row, such as 1102, ends at the table's end and takes the general message.
  const auto* found = std::find_if(std::begin(kCodeMessages), std::end(kCodeMessages),
                                   [code](const CodeMessage& row) { return row.code == code; });
  return found != std::end(kCodeMessages) ? found->message : kArmMessageGeneral;
}

int32_t armReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length) {
  if (code == kArmStatusOk || sink == nullptr) return 0;
  const uint32_t message = armCodeMessage(code);
  const auto id = static_cast<int32_t>(message);
  // The argument list depends on the message: the general one needs the code before length and
  // name. Code 1102 sends (1102, length, name), code 101 sends (length, name).
  if (message == kArmMessageGeneral) {
    rtReportStatus(sink, armCodeSeverity(code), id, code, length, name);
  } else {
    rtReportStatus(sink, armCodeSeverity(code), id, length, name);
  }
  return 1;
}

int32_t armReportForecastReach(HostMessageSink* sink, const char16_t* name, int32_t length,
                               int32_t reached, int32_t asked) {
  // A null sink also gives 0, so 0 does not prove that every lead came back.
  if (reached >= asked || sink == nullptr) return 0;
  rtReportStatus(sink, 3, static_cast<int32_t>(kArmMessageForecastReach), length, name, reached,
                 asked);
  return 1;
}
