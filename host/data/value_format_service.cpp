// The value-format service `vxteasel`: loads the display formats of host/data/value_formats.h and
// writes values with them into fields of the session's text (UTF-8).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "host/platform/host_impl.h"
#include "host/data/value_formats.h"
#include "tidemark/host/step_services_abi.h"

namespace host {
namespace {

// Offers display formats through tables of function pointers. The registered factory creates a
// service object, its loadFormat parses a text into a LoadedFormat, and that object's functions
// write values into the caller's buffer. A loaded format holds its own copy of the parsed settings
// and no pointer to the service, and it lives until its own release is called. Both kinds of
// object are recovered by casting the table pointer, so the table must stay their first member.
struct LoadedFormat {
  HostLoadedFormat table;  // first: the table pointer is the format
  ValueFormat format;
};

const ValueFormat& formatOf(HostLoadedFormat* table) {
  return reinterpret_cast<LoadedFormat*>(table)->format;
}

int64_t copyField(const std::string& field, char* out, int64_t capacity) {
  // A field that does not fit is refused whole: 12 bytes for a capacity of 8 return -1 and leave
  // the buffer untouched. On success the count is returned and no zero byte is added.
  if (out == nullptr || static_cast<int64_t>(field.size()) > capacity) return -1;
  std::memcpy(out, field.data(), field.size());
  return static_cast<int64_t>(field.size());
}

void formatRelease(HostLoadedFormat* table) { delete reinterpret_cast<LoadedFormat*>(table); }

int64_t formatNumber(HostLoadedFormat* table, double value, int32_t width, char* out,
                     int64_t capacity) {
  return guardedWord<int64_t>(-1, [&] {
    return copyField(formatNumberField(formatOf(table), value, width), out, capacity);
  });
}

int64_t formatText(HostLoadedFormat* table, const char* text, int64_t length, int32_t width,
                   char* out, int64_t capacity) {
  return guardedWord<int64_t>(-1, [&]() -> int64_t {
    // A null text is accepted when its length is zero or negative, and is then treated as empty.
    if (text == nullptr && length > 0) return -1;
    const std::string_view value(text != nullptr ? text : "",
                                 static_cast<size_t>(std::max<int64_t>(length, 0)));
    return copyField(formatTextField(formatOf(table), value, width), out, capacity);
  });
}

// This is 0 for a character format loaded without a width, where each value sets its own.
int32_t formatWidth(HostLoadedFormat* table) { return formatOf(table).width; }
int32_t formatDecimals(HostLoadedFormat* table) { return formatOf(table).decimals; }
int32_t formatIsCharacter(HostLoadedFormat* table) {
  return formatOf(table).kind == FormatKind::kCharacter ? 1 : 0;
}

HostLoadedFormat* serviceLoadFormat(HostFormatService*, const char* text, int64_t length,
                                    HostMessageSink* sink) {
  return guardedWord<HostLoadedFormat*>(nullptr, [&]() -> HostLoadedFormat* {
    // Bad arguments return null without a message; only a text that fails to parse is reported to
    // the sink.
    if (text == nullptr || length < 0) return nullptr;
    ValueFormat format;
    std::string error;
    if (!parseValueFormat(std::string_view(text, static_cast<size_t>(length)), format, error)) {
      sinkPrint(sink, 4, u"%hs.", error.c_str());
      return nullptr;
    }
    auto* loaded = new LoadedFormat{};
    loaded->format = format;
    HostLoadedFormat& t = loaded->table;
    t.release = formatRelease;
    t.formatNumber = formatNumber;
    t.formatText = formatText;
    t.width = formatWidth;
    t.decimals = formatDecimals;
    t.isCharacter = formatIsCharacter;
    return &loaded->table;
  });
}

struct ServiceObject {
  HostFormatService table;
};

void serviceRelease(HostFormatService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createFormatService(HostServices*, HostMessageSink* sink) {
  // This allocation is outside guardedWord, so the non-throwing form is used and its null result
  // is reported as a status.
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(service->table, "vxteasel", serviceRelease);
  service->table.loadFormat = serviceLoadFormat;
  return &service->table;
}

}  // namespace

void registerFormatService(HostImpl& host) {
  host.registerSibling("vxteasel", createFormatService);
}

}  // namespace host
