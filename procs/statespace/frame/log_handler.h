// The procedure log handler: the log object the procedure hands to the outside optimizer, so that
// everything the optimizer prints reaches the step's log in the host's own message classes.
// Notes of the optimizer's two note kinds (100 and 101) are formatted here, their '%' escaped,
// and printed to the handler's journal behind the host's note directive; other kinds go to the
// journal as they are; whole journals the optimizer hands over are copied line by line through a
// mapping journal into a buffer journal, under the handler's lock, and then into the handler's
// journal. The handler's journal routes each line to one of two host IO objects: lines that carry
// a host directive to the directive IO, all others, in their class, to the plain IO. The line
// rules themselves are in log_lines.h.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/procedure_abi.h"

namespace ssm {

// Kinds of the client's messages that the handler formats itself.
inline constexpr int32_t kSspLogIterationNote = 100;
inline constexpr int32_t kSspLogSummaryNote = 101;

// Statuses the handler answers and understands.
inline constexpr int32_t kSspLogNotHandled = static_cast<int32_t>(0x803fc004u);
inline constexpr int32_t kSspLogUnsupported = static_cast<int32_t>(0x803fc009u);
inline constexpr int32_t kSspLogTextCut = static_cast<int32_t>(0x803fc0c9u);
inline constexpr int32_t kSspLogNoJournal = static_cast<int32_t>(0x803fc002u);

// Operations a client may put in front of the handler's own: each is called first with the
// message's arguments; the handler's processing runs only when it answers kSspLogNotHandled.
struct SspLogOverrides {
  int32_t (*byNumber)(DoltanLogHandler* handler, int32_t kind, int32_t number,
                      va_list args) = nullptr;
  int32_t (*byFormat)(DoltanLogHandler* handler, int32_t kind, const char16_t* format,
                      int64_t formatLength, va_list args) = nullptr;
};

// The handler; its first word is the main interface, so a DoltanLogHandler* is the handler.
struct SspLogHandler;

// Builds the handler from the step's host services (the journals, the lock and `vxelder2`)
// and its host vector (the IO objects); null when any part cannot be had, with whatever was
// made released again.
DoltanLogHandler* sspCreateLogHandler(ProcHost* host);

// The main interface, as the optimizer calls it through the table.
int32_t sspLogMessage(DoltanLogHandler* handler, int32_t kind, int32_t number, ...);
int32_t sspLogFormat(DoltanLogHandler* handler, int32_t kind, const char16_t* format,
                     int64_t formatLength, ...);
int32_t sspLogAppendJournal(DoltanLogHandler* handler, HostMessageSink* journal);
HostMessageSink* sspLogJournal(DoltanLogHandler* handler);
int32_t sspLogRelease(DoltanLogHandler* handler);

// The client's override slots, and the two switches (both on after creation): format messages
// by number through the `vxelder2` formatter (off: through the host's catalogue), and copy
// appended journals through the mapping journal (off: append them as they are).
SspLogOverrides* sspLogOverrideSlots(DoltanLogHandler* handler);
void sspLogSetSwitches(DoltanLogHandler* handler, bool useFormatter, bool mapJournals);

}  // namespace ssm
