#include "ucengine/grid_relay.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "runtime/host_binding.h"
#include "runtime/pool_array.h"

namespace {

// The marker that tells another sink the severity of a relayed text; empty for severities that
// go to the host's service whatever the sink.
const char16_t* severityMarker(int32_t severity) {
  switch (severity) {
    case 4:
      return u"%1z";
    case 3:
      return u"%2z";
    case 2:
      return u"%3z";
    default:
      return nullptr;
  }
}

int32_t reportToHost(HostServices* host, int32_t severity, uint32_t number, va_list args) {
  HostMessageSink* log =
      host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
  if (log == nullptr || log->reportStatus == nullptr) return kUvcRelayNoMemory;
  return log->reportStatus(log, severity, static_cast<int32_t>(number), args);
}

// Prints the zero-terminated `text` through the sink as it stands.
int32_t printText(HostMessageSink* sink, int64_t level, ...) {
  va_list args;
  va_start(args, level);
  const int32_t status = sink->print(sink, level, u"%s", 2, args);
  va_end(args);
  return status;
}

// Makes room for `units` characters and the terminating zero in the context's buffer.
bool reserve(UvcRelayContext& context, int64_t units) {
  if (context.text != nullptr && context.capacity > units) return true;
  char16_t* grown = rtPoolArray<char16_t>(context.pool, units + 1);
  if (grown == nullptr) return false;
  context.text = grown;  // the old buffer stays in the pool until the pool goes
  context.capacity = units + 1;
  return true;
}

int32_t relayToSink(UvcRelayContext& context, HostServices* host, const char16_t* marker,
                    int32_t severity, uint32_t number, va_list args) {
  if (host == nullptr || host->catalogueText == nullptr) return kUvcRelayNoMemory;
  // The length of the message first, then the text after the marker.
  int64_t length = 0;
  va_list measure;
  va_copy(measure, args);
  char16_t probe[1];
  host->catalogueText(host, nullptr, number, probe, 1, &length, measure);
  va_end(measure);
  const int64_t prefix = static_cast<int64_t>(std::char_traits<char16_t>::length(marker));
  if (length < 0 || !reserve(context, prefix + length)) return kUvcRelayNoMemory;
  std::memcpy(context.text, marker, sizeof(char16_t) * static_cast<size_t>(prefix));
  int64_t written = 0;
  va_list format;
  va_copy(format, args);
  const int32_t status = host->catalogueText(host, nullptr, number, context.text + prefix,
                                             context.capacity - prefix, &written, format);
  va_end(format);
  if (status != 0) return status;
  if (context.sink->print == nullptr) return kUvcRelayNoMemory;
  return printText(context.sink, severity, context.text);
}

}  // namespace

int32_t uvcMarkedSeverity(const char* text, int64_t length) {
  if (text == nullptr || length < kUvcSeverityMarkerLength) return 0;
  for (int32_t severity : {4, 3, 2}) {
    const char16_t* marker = severityMarker(severity);
    if (text[0] == char(marker[0]) && text[1] == char(marker[1]) && text[2] == char(marker[2]))
      return severity;
  }
  return 0;
}

int32_t uvcReport(UvcRelayContext* context, int32_t severity, uint32_t number, ...) {
  HostServices* host = rtHost();
  va_list args;
  va_start(args, number);
  int32_t status = 0;
  const char16_t* marker = severityMarker(severity);
  HostMessageSink* hostLog =
      host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
  if (context == nullptr || context->sink == nullptr || context->sink == hostLog ||
      marker == nullptr) {
    status = reportToHost(host, severity, number, args);
  } else {
    status = relayToSink(*context, host, marker, severity, number, args);
  }
  va_end(args);
  if (context != nullptr && severity > context->highestSeverity)
    context->highestSeverity = severity;
  return status;
}
