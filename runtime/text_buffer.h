// TextBuffer: a growable UTF-16 text in a host pool, into which score documents are written.
// Growth at least doubles (by whole 1024-unit steps), so appending piece by piece stays linear;
// a failed growth keeps the old text.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

struct TextBuffer {
  HostPool* pool;
  char16_t* text;    // null until the first growth; not zero-terminated
  int32_t length;    // units
  int32_t capacity;  // units
};

// Statuses of the buffer routines.
enum : int32_t { kRtBufferBadArgument = -2, kRtBufferNoMemory = -11 };

// Empties the buffer and sets its pool. Gives 0 (-2 for a null buffer).
int32_t rtBufferInit(TextBuffer* buffer, HostPool* pool);

// Appends n units of text; a null text only reserves room for them. Gives 0; -2 for a negative
// length (or a null buffer); -11 when the pool has no memory (or the buffer has no pool, or the
// text would pass 2^31 - 1 units), leaving the buffer as it was.
int32_t rtBufferAppend(TextBuffer* buffer, const char16_t* text, int64_t n);

// Frees the text and empties the buffer; the pool is kept, so the buffer can be used again.
void rtBufferRelease(TextBuffer* buffer);
