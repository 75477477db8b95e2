// The host's UTF-16 text formatter: printf-style conversions over UTF-16 formats, with the
// host's own rule for counted texts. Host words 231 and 234 and the journals format through it;
// numbers are always written in the C locale.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace host {

// Formats `format` (formatLength units; 0 or negative: zero-terminated) with `args` into
// `buffer`, which holds `capacity` units including the terminating zero.
//
// Conversions: %d %i %u %o %x %X (int; with l, ll, j, z or t 64-bit; h and hh as in C),
// %e %E %f %F %g %G %a %A (double), %c (a UTF-16 unit passed as int), %s %ls %S (UTF-16 text),
// %hs (8-bit text, read as UTF-8), %p, and %%; flags - + space 0 #; widths and precisions as
// digits or `*`. For the text conversions a `*` width or a `*` precision takes the text's
// length in code units (negative: the text is zero-terminated) and a literal width pads while
// a literal precision caps the length; with both a `*` width and a `*` precision, the width is
// a pad width and the precision the length, as in C.
//
// Gives 0 with the text and its zero in the buffer and its length (without the zero) in
// *lengthOut. When the text does not fit, gives kHostStatusBufferTooSmall: the buffer holds as
// much of the text as fits, zero-terminated, nothing is written past `capacity` units, and
// *lengthOut gets the full length the text needs. A malformed conversion (or a null format, a
// negative capacity, a null buffer with a capacity) gives kHostStatusInvalid with an empty
// text. lengthOut may be null. `args` is not consumed: the caller's list can be used again.
int32_t formatUtf16(const char16_t* format, int64_t formatLength, char16_t* buffer,
                    int64_t capacity, int64_t* lengthOut, va_list args);

// The same conversions into a string of whatever length the text needs. Gives 0,
// kHostStatusInvalid, or kHostStatusNoMemory when the text would exceed kMaxFormattedUnits.
inline constexpr int64_t kMaxFormattedUnits = int64_t{1} << 28;
int32_t formatUtf16ToString(const char16_t* format, int64_t formatLength, std::u16string& out,
                            va_list args);

}  // namespace host
