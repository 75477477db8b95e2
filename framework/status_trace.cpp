// Reporting a model object's statuses: the trace line that names where a status arose, the
// host message of the status (its identifier in the host catalogue) and the message counter.
#include "framework/status_trace.h"

#include <atomic>
#include <cstring>

#include "runtime/messages.h"

namespace {

// Each `%*hs` takes two arguments, a length and then a narrow text, so the lengths must be passed
// just ahead of their texts.
constexpr char16_t kTraceFormat[] = u"%*hs: TRACE STATUS RETURN FROM: %*hs/line=%d";
constexpr char16_t kUnknownFormat[] = u"Unknown QMO error status=%d";
constexpr int32_t kTraceLevel = 2;
constexpr int32_t kErrorLevel = 4;

// The ranges must match those in moStatusMessageId, which gives 0 for anything outside them.
bool isKnownStatus(int32_t status) {
  return (status >= -20 && status <= -1) || (status >= 1 && status <= 5);
}

int32_t severityOf(int32_t status) { return status > 0 ? kMoSeverityWarning : kMoSeverityError; }

int textLength(const char* text) {
  return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}

// The trace line and the status's message; the caller has checked sink and status.
void writeReport(HostMessageSink* sink, ExtensionHeader* extension, int32_t status,
                 const char* sourceModule, int32_t sourceLine) {
  const char* moduleName = extension != nullptr ? extension->name : nullptr;
  // A null name is printed as an empty text of length 0.
  const char* module = moduleName != nullptr ? moduleName : "";
  const char* source = sourceModule != nullptr ? sourceModule : "";
  rtPrintMessage(sink, kTraceLevel, kTraceFormat, 0, textLength(module), module, textLength(source),
                 source, static_cast<int>(sourceLine));
  if (isKnownStatus(status)) {
    rtReportStatus(sink, severityOf(status), static_cast<int32_t>(moStatusMessageId(status)));
  } else {
    rtPrintMessage(sink, kErrorLevel, kUnknownFormat, 0, static_cast<int>(status));
  }
}

}  // namespace

// Identifiers go up in steps of 2: status -1 gives the error base, -3 the base + 4, and 2 the
// warning base + 2. The odd identifier after each is the form that carries the object's name,
// which moStatusMessage uses.
uint32_t moStatusMessageId(int32_t status) {
  if (status >= -20 && status <= -1) {
    return kMoErrorMessageBase + 2u * static_cast<uint32_t>(-status - 1);
  }
  if (status >= 1 && status <= 5) {
    return kMoWarningMessageBase + 2u * static_cast<uint32_t>(status - 1);
  }
  return 0;
}

// Gives `status` back unchanged, so a caller can report and return in one statement.
extern "C" int32_t moTraceStatus(ModelObject* object, int32_t status, const char* sourceModule,
                                 int32_t sourceLine) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->settings.reportStatuses == 0) return status;
  if (state->sink != nullptr && status != 0) {
    writeReport(state->sink, state->extension, status, sourceModule, sourceLine);
  }
  // Counted by 2 for each call once reporting is on, even when there is no sink or the status is
  // 0. The addition is atomic because operations that hold only the shared lock can report at the
  // same time.
  std::atomic_ref<int32_t>(state->messageCounter).fetch_add(2);
  return status;
}

extern "C" int32_t moTraceStatusExt(ExtensionHeader* extension, const CreateSettings* settings,
                                    int32_t status, const char* sourceModule, int32_t sourceLine) {
  // Serves callers that have no object to report on: the sink and the switch come from the
  // settings, and no counter is moved.
  if (settings == nullptr || settings->reportStatuses == 0 || settings->sink == nullptr ||
      status == 0) {
    return status;
  }
  writeReport(settings->sink, extension, status, sourceModule, sourceLine);
  return status;
}

// Writes the message alone, without a trace line. It ignores reportStatuses, leaves the counter as
// it is and gives 0 in every case.
extern "C" int32_t moStatusMessage(ModelObject* object, int32_t status) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || state->sink == nullptr || status == 0) return 0;
  HostMessageSink* sink = state->sink;
  if (!isKnownStatus(status)) {
    rtPrintMessage(sink, kErrorLevel, kUnknownFormat, 0, static_cast<int>(status));
    return 0;
  }
  const int32_t severity = severityOf(status);
  // Tested before the name, so a trapped status gets its own message even when the object is
  // named.
  if (status == kMoTrapped) {
    rtReportStatus(sink, severity, static_cast<int32_t>(kMoTrappedMessage));
  } else if (state->nameLength > 0) {
    // The + 1 selects the named form: status -3 gives the error base + 5, with the name passed as
    // length and text.
    rtReportStatus(sink, severity, static_cast<int32_t>(moStatusMessageId(status) + 1),
                   static_cast<int>(state->nameLength), state->name);
  } else {
    rtReportStatus(sink, severity, static_cast<int32_t>(moStatusMessageId(status)));
  }
  return 0;
}

// Reports as a warning although the status returned is kMoInvalidParameter. It does not consult
// reportStatuses, and the counter moves even without a sink.
int32_t moRefuseGivenParameter(ModelObject* object, MoParameterRefusal refusal,
                               std::u16string_view parameter, std::u16string_view model) {
  ModelPrivateState* state = moState(object);
  if (state != nullptr && state->sink != nullptr) {
    const uint32_t id = refusal == MoParameterRefusal::kMissing ? kMoMissingParameterMessage
                                                                : kMoParameterOutOfRangeMessage;
    // Both views are passed as length and pointer, since a string view need not be
    // zero-terminated.
    rtReportStatus(state->sink, kMoSeverityWarning, static_cast<int32_t>(id),
                   static_cast<int>(parameter.size()), parameter.data(),
                   static_cast<int>(model.size()), model.data());
  }
  if (state != nullptr) std::atomic_ref<int32_t>(state->messageCounter).fetch_add(2);
  return kMoInvalidParameter;
}

int32_t moTakeMessageCounter(ModelObject* object) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr) return 0;
  // Reading and zeroing are one atomic step, so a report made at the same moment is counted either
  // in this result or in the next. After two counted reports this gives 4, and then 0.
  return std::atomic_ref<int32_t>(state->messageCounter).exchange(0);
}
