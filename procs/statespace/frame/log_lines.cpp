// Line rules of the procedure log handler (see log_lines.h).
#include "procs/statespace/frame/log_lines.h"

#include <algorithm>

namespace ssm {
namespace {

// Everything after the first ": ", or the whole text when it has none.
std::u16string_view afterColon(std::u16string_view text) {
  // Only the first ": " splits the text, so "A: b: c" gives "b: c". A colon with no blank after it
  // leaves the text whole.
  const size_t at = text.find(u": ");
  return at == std::u16string_view::npos ? text : text.substr(at + 2);
}

bool isDirectiveLetter(char16_t c) {
  return std::u16string_view(u"ahkmtwz").find(c) != std::u16string_view::npos;
}

}  // namespace

std::u16string sspLogEscape(std::u16string_view text, int32_t limit) {
  std::u16string out;
  // The limit is clamped before the cast, since a negative one turned into size_t would give a
  // huge room instead of none.
  const size_t room = static_cast<size_t>(std::max(limit, 0));
  for (char16_t c : text) {
    const size_t need = c == u'%' ? 2 : 1;
    // With a limit of 4, "abc%" ends as "abc" because 3 + 2 exceeds 4, while "ab%" becomes "ab%%"
    // and fills the room exactly.
    if (out.size() + need > room) break;  // a '%' that cannot be doubled ends the text
    out.push_back(c);
    if (c == u'%') out.push_back(c);
  }
  return out;
}

SspLogLine sspLogMapLine(std::u16string_view text, int32_t lineClass) {
  SspLogLine line;
  line.lineClass = lineClass;
  if (lineClass == 1) {
    // A result of -1 means that all nine units are blank, and the size test keeps the search
    // inside the text. A tenth blank would stay.
    if (text.size() > 8 && sspWideSkipChar(text.data(), 9, u' ') == -1) text.remove_prefix(9);
    text = text.substr(0, std::min<size_t>(text.size(), kSspLogBufferUnits));
    line.notePrefix = true;
    line.text = sspLogEscape(text);
  } else if (lineClass == 0) {
    line.text = std::u16string(text);
  } else {
    line.text = std::u16string(afterColon(text));
  }
  return line;
}

SspLogLine sspLogRouteLine(std::u16string_view text, int32_t lineClass) {
  SspLogLine line;
  if (lineClass == 1) {
    line.lineClass = 0;
    const int32_t first = sspWideSkipChar(text.data(), static_cast<int32_t>(text.size()), u' ');
    if (first >= 0 && text[static_cast<size_t>(first)] == u'%') {
      size_t at = static_cast<size_t>(first) + 1;
      if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) ++at;
      while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') ++at;
      // For "%-3z" the scan steps over '-' and '3' and stops at 'z', which matches. Digits may be
      // absent, so "%z" matches too. An escaped "%%" stops at its second '%' and stays plain text.
      if (at < text.size() && isDirectiveLetter(text[at])) {
        line.io = 1;
        line.text = std::u16string(text.substr(static_cast<size_t>(first)));
        return line;
      }
    }
    line.text = std::u16string(text);
  } else if (lineClass == 0) {
    line.text = std::u16string(text);
  } else {
    line.lineClass = lineClass;
    line.text = std::u16string(afterColon(text));
  }
  return line;
}

}  // namespace ssm
