// Counted-text helpers of the procedure frame.
#include "procs/common/text_helpers.h"

#include <algorithm>
#include <cstring>

// Copies, measures, compares and searches texts given as pointer and length, where blanks serve as
// padding. ucpCopyTextField passes its blank-padded case to ucpCopyBlankPadded; the other helpers
// stand alone, and none keeps state. In the copying helpers a null source or negative length
// counts as empty text, so the field is still filled.
void ucpCopyBlankPadded(const char* source, int64_t length, char* field, int64_t width) {
  const int64_t n = source != nullptr ? std::max<int64_t>(0, std::min(length, width)) : 0;
  if (n > 0) std::memcpy(field, source, static_cast<size_t>(n));
  if (width > n) std::memset(field + n, ' ', static_cast<size_t>(width - n));
}

// The result counts the characters copied, without padding or NUL. Width -5 holds at most 4
// characters, so "ABCDEF" is stored as "ABCD" and gives 4.
int64_t ucpCopyTextField(const char* source, int64_t length, char* buffer, int64_t width) {
  if (source == nullptr) length = 0;
  if (width >= 0) {
    const int64_t n = std::max<int64_t>(0, std::min(length, width));
    ucpCopyBlankPadded(source, n, buffer, width);
    return n;
  }
  const int64_t room = -width - 1;
  const int64_t n = std::max<int64_t>(0, std::min(length, room));
  if (n > 0) std::memcpy(buffer, source, static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

int32_t ucpIntToText(int32_t value, char* buffer) {
  char digits[12];
  int32_t k = 0;
  // Work with the negative magnitude so that the smallest integer needs no special case.
  int64_t v = value;
  const bool negative = v < 0;
  if (!negative) v = -v;
  do {
    // The remainder of a negative value is zero or negative, so subtracting it gives the digit:
    // -42 yields '2', then '4', which are written out in reverse.
    digits[k++] = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  int32_t n = 0;
  if (negative) buffer[n++] = '-';
  while (k > 0) buffer[n++] = digits[--k];
  // No NUL is written; the caller needs up to 11 bytes and must use the returned length.
  return n;
}

int64_t ucpTrimmedLength(const char* text, int64_t length) {
  if (text == nullptr) return 0;
  while (length > 0 && text[length - 1] == ' ') --length;
  return std::max<int64_t>(0, length);
}

// The shorter text is compared as if blank-padded, so "AB" equals "AB  ". Otherwise the result is
// the 1-based place of the first difference, negative when a sorts lower: "ABC" against "ABD"
// gives -3.
int64_t ucpCompareText(const char* a, int64_t lengthA, const char* b, int64_t lengthB) {
  if (a == nullptr) lengthA = 0;
  if (b == nullptr) lengthB = 0;
  const int64_t n = std::max(lengthA, lengthB);
  for (int64_t p = 0; p < n; ++p) {
    const unsigned char x = p < lengthA ? static_cast<unsigned char>(a[p]) : ' ';
    const unsigned char y = p < lengthB ? static_cast<unsigned char>(b[p]) : ' ';
    if (x != y) return x < y ? -(p + 1) : p + 1;
  }
  return 0;
}

int64_t ucpFindByte(const char* text, int64_t length, char byte) {
  if (text == nullptr) return -1;
  for (int64_t i = 0; i < length; ++i)
    if (text[i] == byte) return i;
  return -1;
}

int32_t ucpAllBytesEqual(char byte, const char* text, int64_t length) {
  for (int64_t i = 0; i < length; ++i)
    if (text[i] != byte) return 0;
  // An empty text also gives 1.
  return 1;
}

int64_t ucpFindText(const char* text, int64_t length, const char* pattern, int64_t patternLength) {
  // An empty pattern matches at 0, even in a null text, so this test comes before the text is
  // checked.
  if (pattern == nullptr || patternLength == 0) return 0;
  if (patternLength < 0) patternLength = static_cast<int64_t>(std::strlen(pattern));
  if (patternLength == 0) return 0;
  if (text == nullptr || length <= 0) return -1;
  for (int64_t i = 0; i + patternLength <= length; ++i)
    if (std::memcmp(text + i, pattern, static_cast<size_t>(patternLength)) == 0) return i;
  return -1;
}
