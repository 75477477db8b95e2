// Name comparison, joined texts and the small integer and text helpers.
#include "procs/limdep/frame/text_services.h"

#include <algorithm>
#include <cstring>

#include "procs/limdep/frame/host_thunks.h"

namespace limdep {

// Compares texts without regard to case or trailing blanks and joins counted texts into a fixed
// field. ldvCompareNames goes through the host's thunk, while ldvCollateTexts does the work
// itself, passing each byte through ldvCollate, which changes only the letters a to z.
unsigned char ldvCollate(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

int32_t ldvCompareNames(const char* a, int64_t lengthA, const char* b, int64_t lengthB) {
  return hostCollateCompare(a, lengthA, b, lengthB);
}

int32_t ldvCollateTexts(const char* a, int64_t lengthA, const char* b, int64_t lengthB) {
  const int64_t common = std::min(lengthA, lengthB);
  for (int64_t i = 0; i < common; ++i) {
    const unsigned char ta = ldvCollate(static_cast<unsigned char>(a[i]));
    const unsigned char tb = ldvCollate(static_cast<unsigned char>(b[i]));
    // "x1" against "X2" gives -2; counting from 1 keeps a difference at the first byte apart from
    // the 0 of equal texts.
    if (ta != tb) return static_cast<int32_t>(ta > tb ? i + 1 : -(i + 1));
  }
  // The longer text's remaining characters must all collate as blanks.
  const bool longerIsB = lengthB > lengthA;
  const char* longer = longerIsB ? b : a;
  const int64_t longerLength = std::max(lengthA, lengthB);
  for (int64_t i = common; i < longerLength; ++i) {
    const unsigned char t = ldvCollate(static_cast<unsigned char>(longer[i]));
    if (t == ' ') continue;
    // The shorter text counts as padded with blanks, so "AB" against "ABC" gives -3, while a byte
    // below the blank makes the longer text sort first.
    const bool aFirst = longerIsB ? t > ' ' : t < ' ';
    return static_cast<int32_t>(aFirst ? -(i + 1) : i + 1);
  }
  return 0;
}

int32_t ldvConcatTexts(char* destination, int32_t width, int32_t separator,
                       std::initializer_list<std::pair<const char*, int32_t>> texts) {
  const bool terminated = width < 0;
  const int32_t room = terminated ? -width - 1 : width;
  int32_t used = 0;
  size_t k = 0;
  for (const auto& [text, length] : texts) {
    if (used >= room) break;
    const int32_t n = std::min(std::max(length, 0), room - used);
    if (n > 0) std::memcpy(destination + used, text, static_cast<size_t>(n));
    used += n;
    ++k;
    // Joining "AB" and "CD" with '.' in width 8 returns 5 and leaves three blanks. An empty text
    // before the last still gets its separator.
    if (k < texts.size() && separator >= 0 && used < room)
      destination[used++] = static_cast<char>(separator);
  }
  if (terminated)
    destination[used] = '\0';
  else
    std::fill(destination + used, destination + room, ' ');
  return used;
}

int64_t ldvTextLength(const char* text) {
  return text == nullptr ? 0 : static_cast<int64_t>(std::strlen(text));
}

}  // namespace limdep
