// Relaying the messages an outside extension or server collected into the step's log: the
// message list hands its pending lines to a listener of the procedure, which writes them in
// pieces the log takes, optionally with the text before the first ':' replaced by a severity.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace limdep {

struct ProcedureContext;

// Mode bits of a relay.
enum : uint32_t {
  kRelayWholeLine = 1,     // each piece is a line of its own
  kRelayNoLineEnd = 4,     // write without ending the line
  kRelaySeverityCode = 8,  // replace a leading "name: " by the severity's code
  kRelayNamedSeverity = 16,  // a line leading with "WARNING: " or "ERROR: " takes that level
};
inline constexpr int32_t kRelayRefused = static_cast<int32_t>(0x80000805u);
inline constexpr int64_t kRelayWidePiece = 8180;  // UTF-16 units per written piece
inline constexpr int64_t kRelayTextPiece = 999;   // bytes per written piece of 8-bit text

// What the listener writes to: the step's log, with the relay's mode.
struct LdvMessageSink {
  HostSinkListener listener;  // first: the list calls back through it
  ProcedureContext* context;
  uint32_t mode;
};

// 0 when nothing was pending or all was written; kRelayRefused when the list refused the sink.
// Every caller of the procedure passes mode kRelayWholeLine (the sampler's relay adds
// kRelayNamedSeverity).
int32_t ldvRelayMessages(ProcedureContext& context, HostMessageSink* list, uint32_t mode);
// Writes a UTF-16 text of severity 0 to 4 (with kRelaySeverityCode, severity 2 is a note, 3 a
// warning, higher an error, and the text loses its leading "name: "); 0.
int32_t ldvSinkWriteWide(LdvMessageSink& sink, const char16_t* text, int64_t length,
                         int32_t severity);
int32_t ldvSinkWriteText(LdvMessageSink& sink, const char* text, int64_t length);

}  // namespace limdep
