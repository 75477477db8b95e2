// The message relay of grid work: a numbered message reported from a node job or the grid
// binding reaches either the host's own log (through its numbered-message service) or another
// sink, such as the sink whose output a node sends to the master. For another sink the message
// is formatted here, after a severity marker ("%1z" error, "%2z" warning, "%3z" note), into the
// context's text buffer, which grows from the context's pool, and printed as one text.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Where the messages of one piece of grid work go.
struct UvcRelayContext {
  HostMessageSink* sink;    // null: the host's own log
  HostPool* pool;           // the text buffer grows from it
  char16_t* text;           // the text buffer, made on first use
  int64_t capacity;         // its size in UTF-16 units
  int32_t highestSeverity;  // the highest severity reported so far
  int32_t reserved;
};

inline constexpr int32_t kUvcRelayNoMemory = 1100;

// Reports message `number` with its arguments at `severity`. 0, kUvcRelayNoMemory when the
// text buffer cannot grow, or the status of the host service or of the sink.
int32_t uvcReport(UvcRelayContext* context, int32_t severity, uint32_t number, ...);

// The severity a text's leading marker gives (4, 3 or 2; 0 without one): the inverse of the
// marker the relay puts before a text for another sink.
int32_t uvcMarkedSeverity(const char* text, int64_t length);
inline constexpr int64_t kUvcSeverityMarkerLength = 3;
