// Status and message reporting from a module, through the host's C table. The variadic
// routines hand their argument list to the table operation; the context routines find the
// host through a message context (its word 3 is a record whose word 5 is the host), else use
// the module's kept host pointer.
#include "runtime/messages.h"

#include <algorithm>
#include <string>

#include "runtime/host_binding.h"

namespace {

// These codes have the top bit set (0x803fc009 and 0x803fc32b), so they are negative as int32_t.
// Test a status against 0, not for being positive.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kNoLanguage = static_cast<int32_t>(kHostStatusNoLanguage);

// The host a context leads to; the kept host when there is no context or it names none.
HostServices* hostOfContext(HostMessageContext* context) {
  if (context != nullptr && context->owner != nullptr && context->owner->host != nullptr) {
    return context->owner->host;
  }
  return rtHost();
}

// Folds a null cell and a cell that holds null into one case, so that hostOfContext has a single
// null to handle.
HostMessageContext* contextInCell(HostMessageContext** cell) {
  return cell != nullptr ? *cell : nullptr;
}

// The host's default-context cell (host word 35); null when the host has none.
HostMessageContext** defaultContextCell(HostServices* host) {
  if (host == nullptr || host->messageContextCell == nullptr) return nullptr;
  return host->messageContextCell(host);
}

int32_t catalogueThroughCell(HostMessageContext** cell, uint32_t messageId, char16_t* buffer,
                             int64_t capacity, int64_t* lengthOut, va_list args) {
  // The cell itself must not be null here; both callers pass the address of a real cell, though it
  // may hold null.
  HostServices* host = hostOfContext(*cell);
  if (host == nullptr || host->catalogueText == nullptr) return kInvalid;
  // The host gets the cell, not just the context in it, so it is handed the same storage that the
  // caller holds.
  return host->catalogueText(host, cell, messageId, buffer, capacity, lengthOut, args);
}

}  // namespace

int32_t rtPrintMessage(HostMessageSink* sink, int32_t level, const char16_t* format, int64_t value,
                       ...) {
  // The null tests come before va_start, so this early return owes no va_end.
  if (sink == nullptr || format == nullptr) return kInvalid;
  va_list args;
  va_start(args, value);
  // The arguments in args begin after `value`, which is the last named parameter and is handed
  // over separately.
  const int32_t status = sink->print(sink, static_cast<int64_t>(level), format, value, args);
  va_end(args);
  return status;
}

int32_t rtPrintMessageEx(HostMessageSink* sink, int32_t level, const char16_t* format,
                         int64_t value, int64_t second, ...) {
  if (sink == nullptr || format == nullptr) return kInvalid;
  va_list args;
  // The list starts after `second` here, so both named values must be passed on their own and are
  // not in args.
  va_start(args, second);
  const int32_t status =
      sink->printEx(sink, static_cast<int64_t>(level), format, value, second, args);
  va_end(args);
  return status;
}

int32_t rtReportStatus(HostMessageSink* sink, int32_t severity, int32_t status, ...) {
  if (sink == nullptr) return kInvalid;
  va_list args;
  va_start(args, status);
  // The widening keeps the sign: status 0x803fc009 reaches the sink as 0xFFFFFFFF803FC009.
  const int32_t result =
      sink->reportStatus(sink, static_cast<int64_t>(severity), static_cast<int64_t>(status), args);
  va_end(args);
  return result;
}

int32_t rtPrintThrough(HostMessageSink* printer, const char16_t* format, int64_t formatLength,
                       char16_t* buffer, int64_t capacity, int64_t* lengthOut, ...) {
  // Only the printer is tested here; a null format, buffer or lengthOut goes to its operation as
  // it is.
  if (printer == nullptr) return kInvalid;
  va_list args;
  va_start(args, lengthOut);
  const int32_t status =
      printer->format(printer, format, formatLength, buffer, capacity, lengthOut, args);
  va_end(args);
  return status;
}

int32_t rtTrapStatus() {
  HostServices* host = rtHost();
  if (host == nullptr || host->statusAfterTrap == nullptr) return kInvalid;
  // Starts at 0, so 0 is returned if the host stores nothing.
  int32_t result = 0;
  host->statusAfterTrap(33, &result, 0x10000000u);
  return result;
}

int32_t rtFormatText(HostMessageContext** cell, const char16_t* format, int64_t formatLength,
                     char16_t* buffer, int64_t capacity, int64_t* lengthOut, va_list args) {
  HostServices* host = hostOfContext(contextInCell(cell));
  if (host == nullptr || host->formatText == nullptr) return kInvalid;
  return host->formatText(host, cell, format, formatLength, buffer, capacity, lengthOut, 0, args);
}

int64_t rtFormatWide(char16_t* buffer, int64_t capacity, const char16_t* format, ...) {
  if (format == nullptr) return -1;
  // The empty cell makes rtFormatText fall back to the kept host. It is local, so anything the
  // host puts into it is gone on return.
  HostMessageContext* empty = nullptr;
  const auto formatLength = static_cast<int64_t>(std::char_traits<char16_t>::length(format));
  int64_t length = 0;
  va_list args;
  va_start(args, format);
  const int32_t status =
      rtFormatText(&empty, format, formatLength, buffer, capacity, &length, args);
  va_end(args);
  // An empty result gives 0 and a failure -1, so callers must test for a negative value and not
  // for 0.
  return status == 0 ? length : -1;
}

int32_t rtFormatMessage(HostMessageContext* context, uint32_t messageId, char16_t* buffer,
                        int64_t capacity, int64_t* lengthOut, ...) {
  // Works on a local copy of the pointer, so a default context found below serves this call alone
  // and the caller's variable is untouched.
  HostMessageContext* cell = context;
  if (cell == nullptr) {
    // With no kept host this is null too; the call then ends with kInvalid in
    // catalogueThroughCell, which finds no host either.
    HostMessageContext** defaultCell = defaultContextCell(rtHost());
    if (defaultCell != nullptr) {
      if (*defaultCell == nullptr) return kInvalid;
      cell = *defaultCell;
    }
    // A host without a default-context cell is called with an empty cell.
  }
  va_list args;
  va_start(args, lengthOut);
  const int32_t status = catalogueThroughCell(&cell, messageId, buffer, capacity, lengthOut, args);
  va_end(args);
  return status;
}

int32_t rtHostTextCall(HostMessageContext** cell, uint32_t messageId, char16_t* buffer,
                       int64_t capacity, int64_t* lengthOut, va_list args) {
  HostMessageContext* local = nullptr;
  // A null cell is replaced by a local one, so the rest can dereference it; the default context is
  // then not kept after the call.
  if (cell == nullptr) cell = &local;
  if (*cell == nullptr) {
    HostMessageContext** defaultCell = defaultContextCell(rtHost());
    // Stricter than rtFormatMessage: a host without a default-context cell fails here instead of
    // being called with an empty cell.
    if (defaultCell == nullptr || *defaultCell == nullptr) return kInvalid;
    *cell = *defaultCell;  // kept for the caller's later calls
  }
  return catalogueThroughCell(cell, messageId, buffer, capacity, lengthOut, args);
}

int64_t rtJoinWide(char16_t* buffer, int64_t limit, int32_t separator, int32_t count, ...) {
  const bool terminate = limit < 0;
  // The complement undoes the ~n of the caller: a limit of -6 means 5 units and a terminating
  // zero. Unlike a negation it cannot overflow, even for INT64_MIN.
  const int64_t room = terminate ? ~limit : limit;
  if (buffer == nullptr) return 0;
  int64_t written = 0;
  va_list args;
  va_start(args, count);
  for (int32_t piece = 0; piece < count && written < room; ++piece) {
    const char16_t* text = va_arg(args, const char16_t*);
    // Each length is read as 64 bits, so callers must pass an int64_t; a plain int in the variable
    // arguments would be read wrongly.
    const int64_t length = va_arg(args, int64_t);
    // The separator is written before the piece is looked at, so an empty piece keeps its place:
    // "a", null and "b" joined with a comma give "a,,b" and a result of 4.
    if (piece > 0 && separator != -1) {
      buffer[written++] = static_cast<char16_t>(separator);
      if (written >= room) break;
    }
    if (text == nullptr || length <= 0) continue;
    // A piece that does not fit is cut to the room left, so written cannot pass room.
    const int64_t take = std::min(length, room - written);
    for (int64_t i = 0; i < take; ++i) buffer[written + i] = text[i];
    written += take;
  }
  va_end(args);
  if (terminate) {
    // written is at most room, so the zero lands at index room at the latest, the extra unit the
    // caller must provide.
    buffer[written] = 0;
  } else {
    // With a limit of 5, "abc" is followed by two blanks and the result is still 3, because the
    // blanks are not counted.
    for (int64_t i = written; i < room; ++i) buffer[i] = u' ';
  }
  return written;
}

int32_t rtTranscode(int64_t value, char16_t* buffer, int64_t capacity, int64_t* lengthOut) {
  HostLanguageService* language = rtLanguageService();
  if (language == nullptr) return kNoLanguage;
  HostLocale* locale = language->sessionLocale(language);
  if (locale == nullptr) return kNoLanguage;
  int64_t length = 0;
  const int32_t status =
      locale->writeInteger(locale, value, 0, 1, 0x40000, buffer, capacity, &length);
  // The length is stored whatever the status is, and is 0 if the locale stored none, so the caller
  // must look at the status first.
  if (lengthOut != nullptr) *lengthOut = length;
  return status;
}
