// The procedure log handler (log_handler.h).
#include "procs/statespace/frame/log_handler.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/log_lines.h"
#include "runtime/messages.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxelder2_abi.h"

namespace ssm {

// A line face of the handler, with the way back to the handler that owns it.
struct SspLogFace {
  // Has to stay the first member: the line routines receive a pointer to this face, and ownerOf
  // casts it to the whole SspLogFace to reach `owner`.
  HostJournalLineFace face{};
  SspLogHandler* owner = nullptr;
};

// The state of one handler. createParts makes the parts a handler cannot do without, appendMapped
// adds the buffer and mapping journals at the first mapped append, and releaseParts gives back
// whatever is not null. The faces point back to the handler and the journals are given the faces'
// addresses, so the object must not be moved or copied once its parts exist.
struct SspLogHandler {
  DoltanLogHandler table{};  // first: the handler is its table
  // Chooses how noteByNumber gets its text: from `formatter` when set, through rtHostTextCall when
  // not.
  bool useFormatter = true;
  // When off, an appended journal goes to `journal` unchanged and without the lock.
  bool mapJournals = true;
  // Tried before the handler's own treatment; an override that answers kSspLogNotHandled leaves
  // the message to the handler.
  SspLogOverrides overrides;
  ProcHost* host = nullptr;
  HostMessageSink* journal = nullptr;
  HostIoObject* plainIo = nullptr;      // kind 18: lines as they are
  HostIoObject* directiveIo = nullptr;  // kind 17: lines that begin with a host directive
  SspLogFace multiplex;
  MessageService* messages = nullptr;
  MessageFormatter* formatter = nullptr;
  // Held while an append uses the buffer and mapping journals, which are kept and reused between
  // appends.
  HostLock* lock = nullptr;
  HostMessageSink* bufferJournal = nullptr;
  HostMessageSink* mappingJournal = nullptr;
  SspLogFace mapping;
};

namespace {

constexpr char16_t kNoteFormat[] = u"%%-3z%.*S";  // the journal receives "%-3z" and the text
constexpr char16_t kLineFormat[] = u"%.*S";
constexpr int32_t kLockExclusive = 1;
constexpr int32_t kLockWait = 1;

// Holds only for a table that sspCreateLogHandler returned, since it relies on the table and its
// handler sharing one address.
SspLogHandler* handlerOf(DoltanLogHandler* table) {
  return reinterpret_cast<SspLogHandler*>(table);
}
SspLogHandler* ownerOf(HostJournalLineFace* face) {
  return reinterpret_cast<SspLogFace*>(face)->owner;
}

HostServices* servicesOf(const SspLogHandler& h) {
  return h.host != nullptr ? h.host->services : nullptr;
}
HostVector* vectorOf(const SspLogHandler& h) {
  return h.host != nullptr ? h.host->hostVector : nullptr;
}

// The host ends the log line that number printing may have left open; our host keeps no
// state word in its contexts that would say the line is already ended.
void endHostLine(const SspLogHandler& h) { hostLogIo(vectorOf(h)); }

// The plain IO takes note (0), warning (1) and error (2) lines; journal classes 2 to 4 are
// those three, the plain classes 0 and 1 are notes.
int32_t ioClassOf(int32_t lineClass) {
  // Everything above the warning class counts as an error, so class 3 gives 1 while 4 and 5 both
  // give 2.
  if (lineClass <= kJournalLineNote) return 0;
  return lineClass == kJournalLineWarning ? 1 : 2;
}

// ---- line faces ------------------------------------------------------------------------------

int32_t faceReturnZero(HostJournalLineFace*) { return 0; }
int32_t faceUnsupported(HostJournalLineFace*, const void*, int64_t) { return kSspLogUnsupported; }

// A line of the handler's journal goes to one of the two IO objects.
int32_t multiplexLine(HostJournalLineFace* face, const char16_t* text, int32_t length,
                      int32_t lineClass) {
  SspLogHandler* h = ownerOf(face);
  // Tested before the cast to size_t, which would turn a length of -1 into a huge one.
  if (text == nullptr || length < 0) return kSspLogUnsupported;
  const SspLogLine line =
      sspLogRouteLine(std::u16string_view(text, static_cast<size_t>(length)), lineClass);
  // Neither object is tested for null: createParts makes both before the journal that calls this
  // routine, and releaseParts releases that journal first.
  HostIoObject* io = line.io == 1 ? h->directiveIo : h->plainIo;
  return io->writeLine(io, line.text.data(), static_cast<int32_t>(line.text.size()),
                       ioClassOf(line.lineClass));
}

// A line of an appended journal is mapped and printed into the buffer journal.
int32_t mappingLine(HostJournalLineFace* face, const char16_t* text, int32_t length,
                    int32_t lineClass) {
  SspLogHandler* h = ownerOf(face);
  if (text == nullptr || length < 0) return kSspLogUnsupported;
  const SspLogLine line =
      sspLogMapLine(std::u16string_view(text, static_cast<size_t>(length)), lineClass);
  const int n = static_cast<int>(line.text.size());
  // A line flagged notePrefix is printed in the directive class whatever class the mapping gave
  // it; other lines keep theirs. The buffer journal exists by now because appendMapped creates it
  // before the mapping journal.
  return line.notePrefix ? rtPrintMessage(h->bufferJournal, kJournalLineDirective, kNoteFormat, 0,
                                          n, line.text.data())
                         : rtPrintMessage(h->bufferJournal, line.lineClass, kLineFormat, 0, n,
                                          line.text.data());
}

// The two faces differ in name and line routine only. A face is filled before the journal that
// uses it is created.
void fillFace(SspLogFace& face, SspLogHandler* owner, const char* name,
              int32_t (*line)(HostJournalLineFace*, const char16_t*, int32_t, int32_t)) {
  face.face.tag = kSinkListenerMagic;
  face.face.name = name;
  face.face.begin = faceReturnZero;
  face.face.end = faceReturnZero;
  face.face.bytes = faceUnsupported;
  face.face.line = line;
  face.owner = owner;
}

// With a null `face` the journal has no line routine of ours, as for the buffer journal, whose
// content is passed on by an append. Null is returned when there is no host or it offers no
// journal creation.
HostMessageSink* createJournal(const SspLogHandler& h, const char* name, SspLogFace* face,
                               uint32_t attribute, int64_t formatContext) {
  HostServices* services = servicesOf(h);
  if (services == nullptr || services->createJournal == nullptr) return nullptr;
  HostJournalAttributes record = hostJournalAttributes();
  record.face = face != nullptr ? &face->face : nullptr;
  record.attribute = attribute;
  record.formatContext = formatContext;
  return services->createJournal(services, &record, nullptr, name);
}

// ---- notes -----------------------------------------------------------------------------------

// Escapes the formatted note and prints it behind the note directive. The formatting step's
// status is returned unless it only cut the text.
int32_t printNote(SspLogHandler& h, int32_t status, const char16_t* buffer, int64_t length) {
  // Both codes for text that was cut let the note go on with what fitted; any other failure is
  // returned and nothing is printed.
  if (status != 0 && status != kSspLogTextCut &&
      status != static_cast<int32_t>(kHostStatusBufferTooSmall))
    return status;
  // A negative length, or one beyond the text the buffer can hold, would make the view below read
  // outside the buffer.
  length = std::clamp<int64_t>(length, 0, kSspLogBufferUnits);
  std::u16string escaped;
  try {
    escaped = sspLogEscape(std::u16string_view(buffer, static_cast<size_t>(length)));
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(kHostStatusNoMemory);  // no exception reaches the optimizer
  }
  return rtPrintMessage(h.journal, kJournalLineDirective, kNoteFormat, 0,
                        static_cast<int>(escaped.size()), escaped.data());
}

int32_t noteByNumber(SspLogHandler& h, int32_t number, va_list args) {
  char16_t buffer[kSspLogBufferUnits + 1] = {};
  int64_t length = 0;
  va_list copy;
  // A va_list that a callee has read cannot be read again, and the arguments may be needed a
  // second time for reportStatus, so each use gets its own copy.
  va_copy(copy, args);
  const int32_t status = h.useFormatter
                             ? h.formatter->formatByNumber(h.formatter, h.journal, number, buffer,
                                                           kSspLogBufferUnits + 1, &length, copy)
                             : rtHostTextCall(nullptr, static_cast<uint32_t>(number), buffer,
                                              kSspLogBufferUnits + 1, &length, copy);
  va_end(copy);
  const int32_t printed = printNote(h, status, buffer, length);
  // printNote hands back a formatting failure as well as the result of printing, so this one test
  // covers both.
  if (printed != kSspLogNotHandled) return printed;
  // The journal would not print the note: it reports the message itself, in class 0.
  va_copy(copy, args);
  const int32_t reported = h.journal->reportStatus(h.journal, kJournalLinePlain, number, copy);
  va_end(copy);
  return reported;
}

int32_t noteByFormat(SspLogHandler& h, const char16_t* format, int64_t formatLength, va_list args) {
  char16_t buffer[kSspLogBufferUnits + 1] = {};
  int64_t length = 0;
  va_list copy;
  va_copy(copy, args);
  const int32_t status = h.journal->format(h.journal, format, formatLength, buffer,
                                           kSspLogBufferUnits + 1, &length, copy);
  va_end(copy);
  // There is no message number to fall back on here, so this status is final.
  return printNote(h, status, buffer, length);
}

// Notes of these two kinds are formatted and escaped here before printing; for other kinds the
// journal formats the message itself, with `kind` as its line class.
bool isNote(int32_t kind) { return kind == kSspLogIterationNote || kind == kSspLogSummaryNote; }

// Also serves a half-built handler, whose later parts are still null. Users go before what they
// use: the journals before the IO objects, the formatter before its message service. The handler
// and its table are gone afterwards.
void releaseParts(SspLogHandler* h) {
  endHostLine(*h);
  if (h->mappingJournal != nullptr) h->mappingJournal->release(h->mappingJournal);
  if (h->bufferJournal != nullptr) h->bufferJournal->release(h->bufferJournal);
  if (h->lock != nullptr) h->lock->release(h->lock);
  if (h->formatter != nullptr) h->formatter->release(h->formatter);
  if (h->messages != nullptr) h->messages->release(h->messages);
  if (h->journal != nullptr) h->journal->release(h->journal);
  if (h->directiveIo != nullptr) h->directiveIo->release(h->directiveIo);
  if (h->plainIo != nullptr) h->plainIo->release(h->plainIo);
  delete h;
}

// Stops at the first part that cannot be had and leaves those already made to releaseParts.
bool createParts(SspLogHandler* h) {
  HostServices* services = servicesOf(*h);
  if (services == nullptr) return false;
  h->plainIo = hostCreateIo(vectorOf(*h), kHostIoPlainLines);
  if (h->plainIo == nullptr) return false;
  h->directiveIo = hostCreateIo(vectorOf(*h), kHostIoDirectiveLines);
  if (h->directiveIo == nullptr) return false;
  fillFace(h->multiplex, h, "ProcLogHandler multiplex IO", multiplexLine);
  h->journal = createJournal(*h, "ProcLogHandler journal", &h->multiplex, kHostJournalAttribute, 0);
  if (h->journal == nullptr) return false;
  h->messages = hostLoadService<MessageService>(services, kHostMessageService, nullptr);
  if (h->messages == nullptr) return false;
  const MessageFormatterAttributes record{0, 0};
  h->formatter = h->messages->createFormatter(h->messages, &record, nullptr, 1, 0, 0);
  if (h->formatter == nullptr) return false;
  // A host that creates no locks leaves the pointer null, and then no handler is made.
  if (services->createLock != nullptr) {
    const HostLockAttributes lockRecord = hostLockAttributes(true);
    h->lock = services->createLock(services, &lockRecord, nullptr, nullptr);
  }
  if (h->lock == nullptr) return false;
  fillFace(h->mapping, h, "ProcLogHandler mapping IO", mappingLine);
  return true;
}

// Appends through the mapping journal into the buffer journal, then the buffer journal to the
// handler's journal; called under the lock.
int32_t appendMapped(SspLogHandler& h, HostMessageSink* journal) {
  // The answer is used only for a journal created in this call; one kept from an earlier append
  // retains the context it was created with.
  const int64_t context = sspHostJournalQuery(h.journal, 0);
  // Emptied before reuse, or the lines of the previous append would be passed on again.
  if (h.bufferJournal != nullptr)
    h.bufferJournal->clear(h.bufferJournal);
  else
    h.bufferJournal =
        createJournal(h, "ProcLogHandler bufJnl", nullptr, kHostBufferJournalAttribute, context);
  if (h.bufferJournal == nullptr) return kSspLogNoJournal;
  if (h.mappingJournal == nullptr)
    h.mappingJournal =
        createJournal(h, "ProcLogHandler mapJnl", &h.mapping, kHostBufferJournalAttribute, context);
  if (h.mappingJournal == nullptr) return kSspLogNoJournal;
  // Appending here sends the lines through mappingLine, which prints them into the buffer journal.
  const int32_t status = h.mappingJournal->appendJournal(h.mappingJournal, journal);
  // Cleared whatever the status, so that the next append does not start with these lines.
  h.mappingJournal->clear(h.mappingJournal);
  if (status != 0) return status;
  return h.journal->appendJournal(h.journal, h.bufferJournal);
}

}  // namespace

int32_t sspLogMessage(DoltanLogHandler* table, int32_t kind, int32_t number, ...) {
  if (table == nullptr) return kSspLogUnsupported;
  SspLogHandler& h = *handlerOf(table);
  va_list args;
  va_start(args, number);
  int32_t status = kSspLogNotHandled;
  if (h.overrides.byNumber != nullptr) {
    va_list copy;
    va_copy(copy, args);
    status = h.overrides.byNumber(table, kind, number, copy);
    va_end(copy);
  }
  // Reached both when the override declined and when there is none, because the status starts as
  // kSspLogNotHandled.
  if (status == kSspLogNotHandled)
    status = isNote(kind) ? noteByNumber(h, number, args)
                          : h.journal->reportStatus(h.journal, kind, number, args);
  va_end(args);
  // Done after every outcome; its own result is dropped, so the caller sees the message's status.
  endHostLine(h);
  return status;
}

int32_t sspLogFormat(DoltanLogHandler* table, int32_t kind, const char16_t* format,
                     int64_t formatLength, ...) {
  if (table == nullptr || format == nullptr) return kSspLogUnsupported;
  SspLogHandler& h = *handlerOf(table);
  va_list args;
  va_start(args, formatLength);
  int32_t status = kSspLogNotHandled;
  if (h.overrides.byFormat != nullptr) {
    va_list copy;
    va_copy(copy, args);
    status = h.overrides.byFormat(table, kind, format, formatLength, copy);
    va_end(copy);
  }
  if (status == kSspLogNotHandled)
    status = isNote(kind) ? noteByFormat(h, format, formatLength, args)
                          : h.journal->print(h.journal, kind, format, formatLength, args);
  va_end(args);
  endHostLine(h);
  return status;
}

int32_t sspLogAppendJournal(DoltanLogHandler* table, HostMessageSink* journal) {
  if (table == nullptr) return kSspLogUnsupported;
  SspLogHandler& h = *handlerOf(table);
  int32_t status = 0;
  // A null journal, one that cannot say whether it has messages, and an empty one all count as a
  // successful append of nothing.
  if (journal == nullptr || journal->hasMessages == nullptr || journal->hasMessages(journal) == 0) {
    status = 0;
  } else if (!h.mapJournals) {
    status = h.journal->appendJournal(h.journal, journal);
  } else {
    // Held from clearing the buffer to the final append, so that two appends cannot mix their
    // lines in the shared journals.
    h.lock->acquire(h.lock, kLockExclusive, kLockWait);
    status = appendMapped(h, journal);
    h.lock->unlock(h.lock);
  }
  endHostLine(h);
  return status;
}

// The handler keeps ownership: the pointer is good until sspLogRelease.
HostMessageSink* sspLogJournal(DoltanLogHandler* table) {
  return table != nullptr ? handlerOf(table)->journal : nullptr;
}

int32_t sspLogRelease(DoltanLogHandler* table) {
  if (table == nullptr) return kSspLogUnsupported;
  releaseParts(handlerOf(table));
  return 0;
}

// Gives the address of the handler's own slots, so what a caller stores there applies from the
// next message on.
SspLogOverrides* sspLogOverrideSlots(DoltanLogHandler* table) {
  return table != nullptr ? &handlerOf(table)->overrides : nullptr;
}

void sspLogSetSwitches(DoltanLogHandler* table, bool useFormatter, bool mapJournals) {
  if (table == nullptr) return;
  handlerOf(table)->useFormatter = useFormatter;
  handlerOf(table)->mapJournals = mapJournals;
}

// Returns null when memory or any required part is lacking. The host is stored first because
// createParts reaches its services and vector through it, and it must outlive the handler, which
// uses it again on release.
DoltanLogHandler* sspCreateLogHandler(ProcHost* host) {
  auto* h = new (std::nothrow) SspLogHandler{};
  if (h == nullptr) return nullptr;
  h->host = host;
  if (!createParts(h)) {
    releaseParts(h);
    return nullptr;
  }
  h->table.messageByNumber = sspLogMessage;
  h->table.messageByFormat = sspLogFormat;
  h->table.appendJournal = sspLogAppendJournal;
  h->table.journal = sspLogJournal;
  h->table.release = sspLogRelease;
  return &h->table;
}

}  // namespace ssm
