// Host journals: message sinks that format what modules print or report and keep it, oldest
// first, for the caller (and the tests) to read. The console sink also writes each message
// to standard error as it arrives.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/catalogue.h"
#include "host/host_impl.h"
#include "host/text_format.h"

namespace host {
namespace {

struct Journal {
  HostMessageSink table;  // first: the table pointer is the journal
  std::string name;
  std::atomic<bool> echoToStderr = false;
  std::mutex mutex;
  std::vector<JournalMessage> messages;
};

Journal* journalOf(HostMessageSink* table) { return reinterpret_cast<Journal*>(table); }

const char* prefixFor(int64_t level) {
  if (level >= 4) return "ERROR: ";
  if (level == 3) return "WARNING: ";
  return "NOTE: ";
}

void keep(Journal* journal, int64_t level, int64_t status, std::u16string text) {
  if (journal->echoToStderr) {
    std::string line = toUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s%s\n", prefixFor(level), line.c_str());
  }
  std::lock_guard guard(journal->mutex);
  journal->messages.push_back({level, status, std::move(text)});
}

int32_t journalFormat(HostMessageSink*, const char16_t* format, int64_t formatLength,
                      char16_t* buffer, int64_t capacity, int64_t* lengthOut, va_list args) {
  return formatUtf16(format, formatLength, buffer, capacity, lengthOut, args);
}

int32_t journalPrint(HostMessageSink* sink, int64_t level, const char16_t* format,
                     int64_t formatLength, va_list args) {
  if (format == nullptr) return static_cast<int32_t>(kHostStatusInvalid);
  return guardedWord(static_cast<int32_t>(kHostStatusNoMemory), [&] {
    std::u16string text;
    const int32_t status = formatUtf16ToString(format, formatLength, text, args);
    if (status != 0) return status;
    keep(journalOf(sink), level, 0, std::move(text));
    return 0;
  });
}

// The second pair of values is not used by our journals; the format is zero-terminated.
int32_t journalPrintEx(HostMessageSink* sink, int64_t level, const char16_t* format, int64_t,
                       int64_t, va_list args) {
  return journalPrint(sink, level, format, 0, args);
}

int32_t journalReportStatus(HostMessageSink* sink, int64_t severity, int64_t status, va_list args) {
  return guardedWord(static_cast<int32_t>(kHostStatusNoMemory), [&] {
    std::u16string text;
    const int32_t result =
        formatCatalogueMessageToString(static_cast<uint32_t>(status), text, args);
    if (result != 0) return result;
    keep(journalOf(sink), severity, status, std::move(text));
    return 0;
  });
}

void journalClear(HostMessageSink* sink) {
  Journal* journal = journalOf(sink);
  std::lock_guard guard(journal->mutex);
  journal->messages.clear();
}

int32_t journalHasMessages(HostMessageSink* sink) {
  Journal* journal = journalOf(sink);
  std::lock_guard guard(journal->mutex);
  return journal->messages.empty() ? 0 : 1;
}

// Every kept message goes to the listener line by line (a message of several lines is split
// at its line feeds; the last line feed ends the message), and the journal is left empty.
int32_t journalFlushTo(HostMessageSink* sink, HostSinkListener* listener) {
  if (listener == nullptr || listener->magic != kSinkListenerMagic || listener->line == nullptr)
    return 1;
  std::vector<JournalMessage> pending;
  {
    Journal* journal = journalOf(sink);
    std::lock_guard guard(journal->mutex);
    pending.swap(journal->messages);
  }
  int32_t status = 0;
  for (const JournalMessage& message : pending) {
    std::u16string_view text = message.text;
    if (!text.empty() && text.back() == u'\n') text.remove_suffix(1);
    for (;;) {
      const size_t end = text.find(u'\n');
      const std::u16string_view line = text.substr(0, end);
      const int32_t handed = listener->line(listener, line.data(), int64_t(line.size()));
      if (status == 0) status = handed;
      if (end == std::u16string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  return status;
}

void journalRelease(HostMessageSink* sink) { delete journalOf(sink); }

}  // namespace

HostMessageSink* createJournal(std::string name, bool echoToStderr) {
  auto* journal = new (std::nothrow) Journal;
  if (journal == nullptr) return nullptr;
  HostMessageSink& t = journal->table;
  // Word 0 marks the sink as one of ours, so that journalMessages can tell.
  t.reserved0 = reinterpret_cast<void*>(&journalRelease);
  t.release = journalRelease;
  t.clear = journalClear;
  t.format = journalFormat;
  t.print = journalPrint;
  t.printEx = journalPrintEx;
  t.reportStatus = journalReportStatus;
  t.hasMessages = journalHasMessages;
  t.flushTo = journalFlushTo;
  journal->name = std::move(name);
  journal->echoToStderr = echoToStderr;
  return &journal->table;
}

void sinkPrint(HostMessageSink* sink, int64_t level, const char16_t* format, ...) {
  if (sink == nullptr || sink->print == nullptr) return;
  va_list args;
  va_start(args, format);
  sink->print(sink, level, format, 0, args);
  va_end(args);
}

void sinkReport(HostMessageSink* sink, int64_t severity, uint32_t status, ...) {
  if (sink == nullptr || sink->reportStatus == nullptr) return;
  va_list args;
  va_start(args, status);
  sink->reportStatus(sink, severity, asStatus(status), args);
  va_end(args);
}

const std::vector<JournalMessage>* journalMessages(HostMessageSink* sink) {
  if (sink == nullptr || sink->reserved0 != reinterpret_cast<void*>(&journalRelease))
    return nullptr;
  return &journalOf(sink)->messages;
}

void setJournalEcho(HostMessageSink* sink, bool echo) {
  if (journalMessages(sink) != nullptr) journalOf(sink)->echoToStderr = echo;
}

std::vector<JournalMessage> takeJournalMessages(HostMessageSink* sink) {
  std::vector<JournalMessage> taken;
  if (journalMessages(sink) == nullptr) return taken;
  Journal* journal = journalOf(sink);
  std::lock_guard guard(journal->mutex);
  taken.swap(journal->messages);
  return taken;
}

}  // namespace host
