// UTF-8 <-> UTF-16 conversion for the host's own code. Ill-formed input becomes U+FFFD, so a
// conversion never fails and never reads past its input.
#include <string>

#include "host/platform/host.h"

namespace host {

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  appendUtf16(out, utf8);
  return out;
}

// Existing contents of out are kept. Each pass of the loop consumes at least one byte, so it ends
// on any input.
void appendUtf16(std::u16string& out, std::string_view utf8) {
  // Enough for the whole result: sequences of one to three bytes give one unit, four bytes give
  // two, and a replacement uses up at least one byte.
  out.reserve(out.size() + utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    const unsigned char lead = byte(i);
    char32_t cp = 0xFFFD;
    size_t extra = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
      cp = 0xFFFD;
    }
    size_t k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= n || (byte(i + k) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // k is then the offset of the byte that broke the sequence, which is left to be read as a new
    // lead: E2 82 41 gives one U+FFFD, then 'A'.
    if (k <= extra) {  // truncated sequence
      cp = 0xFFFD;
      i += k;
    } else {
      i += 1 + extra;
      // Overlong forms, surrogates and values past U+10FFFF are replaced whole: ED A0 80 gives one
      // U+FFFD here, while decodeUtf8 in the formatter gives three.
      if (extra > 0 && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  // Exact for ASCII only; other units can need up to three bytes, so the string may still grow.
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Surrogates never get here, as they were paired or replaced above; U+FFFD itself becomes EF
      // BF BD.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace host
