// Status and message reporting from a module: printing to a message sink, reporting a status
// identifier, the status after a trap, the host's text formatter and message catalogue,
// joining wide texts and writing an integer in the session locale. Everything goes through
// the host's C table (the kept host pointer, or the host of a message context).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "tidemark/host/abi.h"

// Prints through sink word 5: `level` widened to 64 bits, the UTF-16 format (zero-terminated
// when `value` is 0, which every caller passes) and the arguments. Gives the sink's result;
// kHostStatusInvalid for a null sink or format.
int32_t rtPrintMessage(HostMessageSink* sink, int32_t level, const char16_t* format, int64_t value,
                       ...);

// Prints through sink word 6, with two values.
int32_t rtPrintMessageEx(HostMessageSink* sink, int32_t level, const char16_t* format,
                         int64_t value, int64_t second, ...);

// Reports the message identifier `status` (sign-extended to 64 bits) with a severity (3
// warning, 4 error) and the message's arguments, through sink word 7.
int32_t rtReportStatus(HostMessageSink* sink, int32_t severity, int32_t status, ...);

// Formats through the printer's word 4 into the caller's buffer (capacity in units, with the
// terminating zero); the printer keeps nothing.
int32_t rtPrintThrough(HostMessageSink* printer, const char16_t* format, int64_t formatLength,
                       char16_t* buffer, int64_t capacity, int64_t* lengthOut, ...);

// The host's status after a trap (host word 33: query 33, a result word starting at 0, flags
// 0x10000000). Call it right after a guarded operation caught a trap; it clears nothing.
int32_t rtTrapStatus();

// Formats text through host word 231 of the cell's host: the host of the context the cell
// holds, or the kept host when the cell is null or holds null. Gives the host's status.
int32_t rtFormatText(HostMessageContext** cell, const char16_t* format, int64_t formatLength,
                     char16_t* buffer, int64_t capacity, int64_t* lengthOut, va_list args);

// Formats a zero-terminated format into buffer with an empty cell. Gives the length written,
// or -1 when the host failed (the text did not fit, a malformed format, no host).
int64_t rtFormatWide(char16_t* buffer, int64_t capacity, const char16_t* format, ...);

// Formats catalogue message `messageId` through host word 234, with a cell that holds
// `context`, or else the host's default context (host word 35). Gives 0x803fc009 when the
// host's default-context cell holds null; a host without such a cell is called with an empty
// cell.
int32_t rtFormatMessage(HostMessageContext* context, uint32_t messageId, char16_t* buffer,
                        int64_t capacity, int64_t* lengthOut, ...);

// As rtFormatMessage with a caller's cell: an empty cell is filled with the default context
// and keeps it for later calls. Gives 0x803fc009 when no context can be had.
int32_t rtHostTextCall(HostMessageContext** cell, uint32_t messageId, char16_t* buffer,
                       int64_t capacity, int64_t* lengthOut, va_list args);

// Joins `count` pieces, given as pairs (const char16_t* text, int64_t length), into buffer.
// A limit n >= 0 writes at most n units and fills the rest of the n with blanks; a negative
// limit ~n writes at most n units and a terminating zero after them (the buffer holds n + 1).
// With a separator other than -1, one separator unit goes before every piece but the first
// and counts against the limit. Gives the units of pieces and separators written. A null text
// or a negative length is an empty piece.
int64_t rtJoinWide(char16_t* buffer, int64_t limit, int32_t separator, int32_t count, ...);

// Writes `value` as UTF-16 text in the session locale (language service word 124, locale word
// 47 with 0, 1 and 0x40000) into buffer; stores the length when lengthOut is given. Gives the
// locale's status, or 0x803fc32b without a language service or a session locale.
int32_t rtTranscode(int64_t value, char16_t* buffer, int64_t capacity, int64_t* lengthOut);
