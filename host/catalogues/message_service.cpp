// The message service `vxelder2`: formatter objects that write numbered messages of the host's
// catalogue, with their arguments, into a caller's buffer (tidemark/host/vxelder2_abi.h).
#include <new>

#include "host/platform/message_catalogue.h"
#include "host/platform/host_impl.h"
#include "tidemark/host/vxelder2_abi.h"

namespace host {
namespace {

// Registers a service table whose createFormatter call builds formatters on the heap, each holding
// a function table and a context number copied from the creation record. Callers hold only the
// table pointer, and the release and context functions cast it back to the whole object. A
// formatter keeps no link to its service, so either can be released first.
struct FormatterObject {
  MessageFormatter table;  // first: the table pointer is the formatter
  int64_t formatContext = 0;
};

int32_t formatterRelease(MessageFormatter* table) {
  delete reinterpret_cast<FormatterObject*>(table);
  return 0;
}

int32_t formatterFormat(MessageFormatter*, HostMessageSink*, int32_t number, char16_t* buffer,
                        int64_t capacity, int64_t* lengthOut, va_list args) {
  // Rejected before the catalogue is reached, so lengthOut is left unwritten on this path.
  if (buffer == nullptr || capacity < 1) return static_cast<int32_t>(kHostStatusInvalid);
  va_list copy;
  // The catalogue call consumes a copy, so the caller's argument list is not advanced here.
  va_copy(copy, args);
  const int32_t status =
      formatCatalogueMessage(static_cast<uint32_t>(number), buffer, capacity, lengthOut, copy);
  va_end(copy);
  // Only the too-small status is translated, to this interface's own word for cut text; other
  // statuses pass through unchanged.
  return status == static_cast<int32_t>(kHostStatusBufferTooSmall)
             ? static_cast<int32_t>(kMessageTextCut)
             : status;
}

int64_t formatterContext(MessageFormatter* table) {
  return reinterpret_cast<FormatterObject*>(table)->formatContext;
}

MessageFormatter* serviceCreateFormatter(MessageService*, const MessageFormatterAttributes* record,
                                         void* zero, int32_t one, int32_t zero2, int32_t zero3) {
  // The three zeros and the one are a fixed calling pattern; any other value yields no formatter.
  if (record == nullptr || zero != nullptr || one != 1 || zero2 != 0 || zero3 != 0) return nullptr;
  auto* formatter = new (std::nothrow) FormatterObject{};
  if (formatter == nullptr) return nullptr;
  formatter->formatContext = record->formatContext;
  formatter->table.release = formatterRelease;
  formatter->table.formatByNumber = formatterFormat;
  formatter->table.formatContext = formatterContext;
  return &formatter->table;
}

void serviceRelease(MessageService* service) { delete service; }

void* createMessageService(HostServices*, HostMessageSink* sink) {
  auto* table = new (std::nothrow) MessageService{};
  if (table == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  fillSiblingHeader(*table, "vxelder2", serviceRelease);
  table->createFormatter = serviceCreateFormatter;
  return table;
}

}  // namespace

void registerMessageService(HostImpl& host) {
  host.registerSibling("vxelder2", createMessageService);
}

}  // namespace host
