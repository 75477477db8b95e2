// The line rules of the procedure log handler, apart from its journals: how a note text is
// escaped for the host's printer, how a line of a journal that the optimizer hands over is
// mapped before it is printed again, and where a line of the handler's own journal goes.
// Texts are UTF-16 with explicit lengths, as the journals give them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "procs/statespace/frame/path_services.h"  // the searches in UTF-16 text

namespace ssm {

// The note buffer of the handler, in UTF-16 units.
inline constexpr int32_t kSspLogBufferUnits = 1024;

// Doubles every '%' so that the printer shows it as it stands. The result holds at most
// `limit` units: the text is cut to the units whose doubled form fits, and a '%' whose pair
// would not fit is dropped with everything after it.
std::u16string sspLogEscape(std::u16string_view text, int32_t limit = kSspLogBufferUnits);

// A line as it is printed: its class, whether it carries the host's note prefix ("%-3z" in
// front, the text escaped), and for the handler's own journal which IO object takes it.
struct SspLogLine {
  int32_t lineClass = 0;
  bool notePrefix = false;
  int32_t io = 0;  // 0: the first IO object; 1: the second (a line with its own directive)
  std::u16string text;
};

// A line of a journal handed to the handler, as the buffer journal receives it: class 1 loses
// nine leading blanks (when it has more than eight units), is cut to the buffer and escaped,
// and takes the note prefix; class 0 is kept; other classes lose everything up to the first
// ": ".
SspLogLine sspLogMapLine(std::u16string_view text, int32_t lineClass);

// A line of the handler's journal, as it is routed to the IO objects: class 1 whose first
// non-blank is a host directive ('%', an optional sign, digits, one of "ahkmtwz") goes from the
// '%' on to the second IO object in class 0, any other class-1 line unchanged to the first in
// class 0; class 0 unchanged to the first; other classes lose everything up to the first ": ".
SspLogLine sspLogRouteLine(std::u16string_view text, int32_t lineClass);

}  // namespace ssm
