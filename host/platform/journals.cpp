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

#include "host/platform/message_catalogue.h"
#include "host/platform/host_impl.h"
#include "host/platform/text_format.h"
#include "tidemark/host/creation_records.h"

namespace host {
namespace {

struct Journal {
  HostMessageSink table;  // first: the table pointer is the journal
  std::string name;
  std::atomic<bool> echoToStderr = false;
  std::atomic<int64_t> errorsEchoed = 0;
  HostJournalLineFace* face = nullptr;  // set: lines go there and nothing is kept
  int64_t formatContext = 0;
  uint32_t attribute = kHostJournalAttribute;
  std::mutex mutex;
  std::vector<JournalMessage> messages;
};

Journal* journalOf(HostMessageSink* table) { return reinterpret_cast<Journal*>(table); }

const char* prefixFor(int64_t level) {
  if (level >= 4) return "ERROR: ";
  if (level == 3) return "WARNING: ";
  return "NOTE: ";
}

// Calls `each` with every line of a message (split at its line feeds; a last line feed ends
// the message and opens no empty line).
template <class Each>
int32_t forEachLine(std::u16string_view text, Each each) {
  if (!text.empty() && text.back() == u'\n') text.remove_suffix(1);
  int32_t status = 0;
  for (;;) {
    const size_t end = text.find(u'\n');
    const int32_t handed = each(text.substr(0, end));
    if (status == 0) status = handed;
    if (end == std::u16string_view::npos) return status;
    text.remove_prefix(end + 1);
  }
}

// The line as a journal shows it: classes 2 and above carry their word.
std::u16string shownLine(int64_t level, std::u16string_view line) {
  std::u16string shown;
  if (level >= kJournalLineNote) {
    const char* word = prefixFor(level);
    while (*word != '\0') shown.push_back(static_cast<char16_t>(*word++));
  }
  shown.append(line);
  return shown;
}

// A journal with a line face hands the face each line of the message, between the face's
// begin and end operations, and keeps nothing.
int32_t handToFace(HostJournalLineFace* face, int64_t level, std::u16string_view text) {
  if (face->begin != nullptr) face->begin(face);
  const int32_t status = forEachLine(text, [&](std::u16string_view line) {
    const std::u16string shown = shownLine(level, line);
    return face->line(face, shown.data(), static_cast<int32_t>(shown.size()),
                      static_cast<int32_t>(level));
  });
  if (face->end != nullptr) face->end(face);
  return status;
}

int32_t keep(Journal* journal, int64_t level, int64_t status, std::u16string text) {
  if (journal->face != nullptr) return handToFace(journal->face, level, text);
  if (journal->echoToStderr) {
    std::string line = toUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s%s\n", prefixFor(level), line.c_str());
    if (level >= 4) ++journal->errorsEchoed;
  }
  std::lock_guard guard(journal->mutex);
  journal->messages.push_back({level, status, std::move(text)});
  return 0;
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
    return keep(journalOf(sink), level, 0, std::move(text));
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
    return keep(journalOf(sink), severity, status, std::move(text));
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
    const int32_t handed = forEachLine(message.text, [&](std::u16string_view line) {
      return listener->line(listener, line.data(), int64_t(line.size()));
    });
    if (status == 0) status = handed;
  }
  return status;
}

void journalRelease(HostMessageSink* sink) { delete journalOf(sink); }

bool isJournal(HostMessageSink* sink) {
  return sink != nullptr && sink->reserved0 == reinterpret_cast<void*>(&journalRelease);
}

// The messages of `from` are copied first, so that a journal can be appended to itself.
int32_t journalAppend(HostMessageSink* sink, HostMessageSink* from) {
  if (!isJournal(from)) return static_cast<int32_t>(kHostStatusInvalid);
  return guardedWord(static_cast<int32_t>(kHostStatusNoMemory), [&] {
    std::vector<JournalMessage> copied;
    {
      Journal* source = journalOf(from);
      std::lock_guard guard(source->mutex);
      copied = source->messages;
    }
    int32_t status = 0;
    for (const JournalMessage& message : copied) {
      const int32_t handed = forEachLine(message.text, [&](std::u16string_view line) {
        return keep(journalOf(sink), message.level, message.status, std::u16string(line));
      });
      if (status == 0) status = handed;
    }
    return status;
  });
}

int64_t journalQuery(HostMessageSink* sink, int64_t argument) {
  const Journal* journal = journalOf(sink);
  if (argument == 0) return journal->formatContext;
  if (argument == 1) return journal->attribute;
  return static_cast<int64_t>(kHostStatusInvalid);
}

}  // namespace

HostMessageSink* createJournal(std::string name, bool echoToStderr,
                               const HostJournalAttributes* record) {
  if (record != nullptr && record->face != nullptr &&
      (record->face->tag != kSinkListenerMagic || record->face->line == nullptr))
    return nullptr;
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
  t.appendJournal = journalAppend;
  t.query = journalQuery;
  if (record != nullptr) {
    journal->face = record->face;
    journal->formatContext = record->formatContext;
    if (record->attribute == kHostBufferJournalAttribute) journal->attribute = record->attribute;
  }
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
  if (!isJournal(sink)) return nullptr;
  return &journalOf(sink)->messages;
}

void setJournalEcho(HostMessageSink* sink, bool echo) {
  if (journalMessages(sink) != nullptr) journalOf(sink)->echoToStderr = echo;
}

int64_t journalErrorsEchoed(HostMessageSink* sink) {
  return journalMessages(sink) != nullptr ? journalOf(sink)->errorsEchoed.load() : 0;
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
