// The host's UTF-16 text formatter. A format is read conversion by conversion; numbers are
// written by the C library's snprintf in the C locale (without their width, which is applied
// here so that a large width costs no memory) and widened; texts are copied or decoded from
// UTF-8 with the host's counted-text rule for `*` widths and precisions.
#include "host/platform/text_format.h"

#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "tidemark/host/abi.h"

namespace host {
namespace {

// A va_list wrapped so that it can be passed by reference whatever the platform's va_list is.
struct Arguments {
  va_list list;
};

// Precisions above this are refused: they would only ask snprintf for megabytes of digits.
constexpr int kMaxPrecision = 65535;

// Where formatted units go: the caller's buffer up to `room` units; beyond it units are only
// counted, so that the length the text needs is known at the end.
class BoundedOutput {
 public:
  BoundedOutput(char16_t* buffer, int64_t room) : buffer_(buffer), room_(room) {}

  void put(char16_t unit) {
    if (length_ < room_) buffer_[length_] = unit;
    ++length_;
  }
  void put(std::u16string_view text) {
    const int64_t size = static_cast<int64_t>(text.size());
    const int64_t fits = std::min(size, std::max<int64_t>(room_ - length_, 0));
    for (int64_t i = 0; i < fits; ++i) buffer_[length_ + i] = text[i];
    length_ += size;
  }
  void putNarrow(std::string_view text) {
    for (char c : text) put(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  void fill(char16_t unit, int64_t count) {
    if (count <= 0) return;
    const int64_t fits = std::min(count, std::max<int64_t>(room_ - length_, 0));
    for (int64_t i = 0; i < fits; ++i) buffer_[length_ + i] = unit;
    length_ += count;
  }
  int64_t length() const { return length_; }

 private:
  char16_t* buffer_;
  int64_t room_;
  int64_t length_ = 0;
};

enum class Amount { kNone, kLiteral, kStar };
enum class Size { kPlain, kChar, kShort, kLong, kLongLong, kOther64 };

// One parsed conversion: %[flags][width][.precision][size]conversion.
struct Conversion {
  bool leftJustify = false;
  bool plusSign = false;
  bool spaceSign = false;
  bool zeroPad = false;
  bool alternate = false;
  Amount widthKind = Amount::kNone;
  int width = 0;
  Amount precisionKind = Amount::kNone;
  int precision = 0;
  Size size = Size::kPlain;
  char16_t letter = 0;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a run of digits as a non-negative int; false when it does not fit one.
bool readCount(const char16_t*& p, const char16_t* end, int& value) {
  int64_t total = 0;
  while (p < end && isDigit(*p)) {
    total = total * 10 + (*p - u'0');
    if (total > INT_MAX) return false;
    ++p;
  }
  value = static_cast<int>(total);
  return true;
}

// Parses what follows a '%' up to and including the conversion letter.
bool parseConversion(const char16_t*& p, const char16_t* end, Conversion& conv) {
  for (; p < end; ++p) {
    if (*p == u'-') {
      conv.leftJustify = true;
    } else if (*p == u'+') {
      conv.plusSign = true;
    } else if (*p == u' ') {
      conv.spaceSign = true;
    } else if (*p == u'0') {
      conv.zeroPad = true;
    } else if (*p == u'#') {
      conv.alternate = true;
    } else {
      break;
    }
  }
  if (p < end && *p == u'*') {
    conv.widthKind = Amount::kStar;
    ++p;
  } else if (p < end && isDigit(*p)) {
    conv.widthKind = Amount::kLiteral;
    if (!readCount(p, end, conv.width)) return false;
  }
  if (p < end && *p == u'.') {
    ++p;
    if (p < end && *p == u'*') {
      conv.precisionKind = Amount::kStar;
      ++p;
    } else {
      conv.precisionKind = Amount::kLiteral;  // "." alone is precision 0, as in C
      if (!readCount(p, end, conv.precision) || conv.precision > kMaxPrecision) return false;
    }
  }
  if (p < end) {
    switch (*p) {
      case u'h':
        ++p;
        conv.size = Size::kShort;
        if (p < end && *p == u'h') {
          ++p;
          conv.size = Size::kChar;
        }
        break;
      case u'l':
        ++p;
        conv.size = Size::kLong;
        if (p < end && *p == u'l') {
          ++p;
          conv.size = Size::kLongLong;
        }
        break;
      case u'j':
      case u'z':
      case u't':
        ++p;
        conv.size = Size::kOther64;
        break;
      default:
        break;
    }
  }
  if (p >= end) return false;
  conv.letter = *p++;
  return true;
}

// The C locale, made once; numbers never follow the process's LC_NUMERIC.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Runs snprintf with `narrowFormat` and one value in the C locale into `text`. False when the
// C library refuses the conversion.
template <class Value>
bool formatNarrow(const char* narrowFormat, Value value, std::string& text) {
  const locale_t c = cLocale();
  const locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
  char small[128];
  int n = std::snprintf(small, sizeof small, narrowFormat, value);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.assign(static_cast<size_t>(n) + 1, '\0');
    n = std::snprintf(text.data(), text.size(), narrowFormat, value);
    text.resize(n >= 0 ? static_cast<size_t>(n) : 0);
  }
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  return n >= 0;
}

// Builds the narrow format for a number: flags, precision, size and letter, but no width.
std::string narrowFormatFor(const Conversion& conv, int precision, const char* sizeText,
                            char letter) {
  std::string format = "%";
  if (conv.plusSign) format += '+';
  if (conv.spaceSign) format += ' ';
  if (conv.alternate) format += '#';
  if (precision >= 0) {
    format += '.';
    format += std::to_string(precision);
  }
  format += sizeText;
  format += letter;
  return format;
}

// Writes a number's text padded to `width` the way printf pads: blanks after it when left
// justified; zeros after its sign and 0x prefix with the 0 flag (never for inf and nan, nor for
// an integer with a precision); blanks before it otherwise.
void putPaddedNumber(BoundedOutput& out, std::string_view text, int64_t width, bool leftJustify,
                     bool zeroPad) {
  const int64_t padding = width - static_cast<int64_t>(text.size());
  if (padding <= 0) {
    out.putNarrow(text);
  } else if (leftJustify) {
    out.putNarrow(text);
    out.fill(u' ', padding);
  } else if (zeroPad) {
    size_t body = 0;
    if (body < text.size() && (text[body] == '+' || text[body] == '-' || text[body] == ' ')) {
      ++body;
    }
    if (body + 1 < text.size() && text[body] == '0' &&
        (text[body + 1] == 'x' || text[body + 1] == 'X')) {
      body += 2;
    }
    const bool special =
        body < text.size() && std::string_view("iInN").find(text[body]) != std::string_view::npos;
    if (special) {
      out.fill(u' ', padding);
      out.putNarrow(text);
    } else {
      out.putNarrow(text.substr(0, body));
      out.fill(u'0', padding);
      out.putNarrow(text.substr(body));
    }
  } else {
    out.fill(u' ', padding);
    out.putNarrow(text);
  }
}

// Reads a `*` amount: an int from the arguments.
int starAmount(Arguments& args) { return va_arg(args.list, int); }

// Widths of numbers and %c: a negative `*` width means left justification, as in C.
void resolveWidth(Conversion& conv, Arguments& args) {
  if (conv.widthKind != Amount::kStar) return;
  const int width = starAmount(args);
  if (width < 0) {
    conv.leftJustify = true;
    conv.width = width == INT_MIN ? INT_MAX : -width;
  } else {
    conv.width = width;
  }
}

// Gives the precision of a number (-1: none); a negative `*` precision counts as none.
int resolvePrecision(const Conversion& conv, Arguments& args) {
  if (conv.precisionKind == Amount::kLiteral) return conv.precision;
  if (conv.precisionKind == Amount::kStar) {
    const int precision = starAmount(args);
    return precision < 0 ? -1 : precision;
  }
  return -1;
}

constexpr std::u16string_view kIntegerLetters = u"diouxX";
constexpr std::u16string_view kFloatLetters = u"eEfFgGaA";

// %d %i %u %o %x %X: int by default, 64-bit with l, ll, j, z or t, narrowed with h and hh.
bool writeInteger(BoundedOutput& out, Conversion& conv, Arguments& args) {
  resolveWidth(conv, args);
  const int precision = resolvePrecision(conv, args);
  if (precision > kMaxPrecision) return false;
  const char letter = static_cast<char>(conv.letter);
  const bool isSigned = letter == 'd' || letter == 'i';
  std::string text;
  bool ok = false;
  switch (conv.size) {
    case Size::kPlain:
    case Size::kShort:
    case Size::kChar: {
      const char* sizeText = conv.size == Size::kShort ? "h" : conv.size == Size::kChar ? "hh" : "";
      const std::string format = narrowFormatFor(conv, precision, sizeText, letter);
      ok = isSigned ? formatNarrow(format.c_str(), va_arg(args.list, int), text)
                    : formatNarrow(format.c_str(), va_arg(args.list, unsigned int), text);
      break;
    }
    case Size::kLong:
    case Size::kLongLong:
    case Size::kOther64: {
      const std::string format = narrowFormatFor(conv, precision, "ll", letter);
      ok = isSigned ? formatNarrow(format.c_str(), va_arg(args.list, long long), text)
                    : formatNarrow(format.c_str(), va_arg(args.list, unsigned long long), text);
      break;
    }
  }
  if (!ok) return false;
  // As in C, a precision turns the 0 flag off for integers.
  putPaddedNumber(out, text, conv.width, conv.leftJustify, conv.zeroPad && precision < 0);
  return true;
}

// %e %E %f %F %g %G %a %A: a double (l is accepted and changes nothing, as in C).
bool writeFloat(BoundedOutput& out, Conversion& conv, Arguments& args) {
  if (conv.size != Size::kPlain && conv.size != Size::kLong) return false;
  resolveWidth(conv, args);
  const int precision = resolvePrecision(conv, args);
  if (precision > kMaxPrecision) return false;
  const std::string format = narrowFormatFor(conv, precision, "", static_cast<char>(conv.letter));
  std::string text;
  if (!formatNarrow(format.c_str(), va_arg(args.list, double), text)) return false;
  putPaddedNumber(out, text, conv.width, conv.leftJustify, conv.zeroPad);
  return true;
}

// %p: a pointer as the C library writes it.
bool writePointer(BoundedOutput& out, Conversion& conv, Arguments& args) {
  if (conv.size != Size::kPlain || conv.precisionKind != Amount::kNone) return false;
  resolveWidth(conv, args);
  std::string text;
  if (!formatNarrow("%p", va_arg(args.list, void*), text)) return false;
  putPaddedNumber(out, text, conv.width, conv.leftJustify, false);
  return true;
}

// %c and %lc: one UTF-16 unit passed as an int.
bool writeUnit(BoundedOutput& out, Conversion& conv, Arguments& args) {
  if ((conv.size != Size::kPlain && conv.size != Size::kLong) ||
      conv.precisionKind != Amount::kNone) {
    return false;
  }
  resolveWidth(conv, args);
  const auto unit = static_cast<char16_t>(va_arg(args.list, int));
  if (!conv.leftJustify) out.fill(u' ', int64_t{conv.width} - 1);
  out.put(unit);
  if (conv.leftJustify) out.fill(u' ', int64_t{conv.width} - 1);
  return true;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Decodes UTF-8 (counted, or zero-terminated when count < 0) into at most `cap` units (no cap
// when negative). Malformed sequences become U+FFFD, one per bad byte; a code point that would
// not fit whole under the cap ends the text.
std::u16string decodeUtf8(const char* text, int64_t count, int64_t cap) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  auto available = [&](int64_t i) { return count < 0 ? bytes[i] != 0 : i < count; };
  std::u16string units;
  int64_t i = 0;
  while (available(i)) {
    const unsigned char lead = bytes[i];
    char32_t code = 0xFFFD;
    int extra = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      code = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
      code = 0xFFFD;  // a stray continuation byte or a lead byte never used
    }
    int64_t next = i + 1;
    for (int k = 0; k < extra; ++k) {
      if (!available(next) || (bytes[next] & 0xC0) != 0x80) {
        code = 0xFFFD;
        next = i + 1;
        extra = 0;
        break;
      }
      code = (code << 6) | (bytes[next] & 0x3F);
      ++next;
    }
    if (extra > 0 && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      code = 0xFFFD;  // overlong, beyond Unicode, or an encoded surrogate
      next = i + 1;
    }
    const int64_t needed = code >= 0x10000 ? 2 : 1;
    if (cap >= 0 && static_cast<int64_t>(units.size()) + needed > cap) break;
    if (code >= 0x10000) {
      code -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (code >> 10));
      units += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
    i = next;
  }
  return units;
}

// %s %ls %S (UTF-16) and %hs (UTF-8), with the host's counted-text rule.
bool writeText(BoundedOutput& out, const Conversion& conv, Arguments& args) {
  bool eightBit = false;
  if (conv.letter == u's' && conv.size == Size::kShort) {
    eightBit = true;
  } else if (!(conv.size == Size::kPlain || (conv.letter == u's' && conv.size == Size::kLong))) {
    return false;
  }
  bool leftJustify = conv.leftJustify;
  int64_t padWidth = 0;
  int64_t count = -1;  // negative: the text is zero-terminated
  int64_t cap = -1;    // negative: no cap
  if (conv.widthKind == Amount::kStar && conv.precisionKind == Amount::kStar) {
    const int width = starAmount(args);
    if (width < 0) leftJustify = true;
    padWidth = width < 0 ? -int64_t{width} : width;
    count = starAmount(args);
  } else {
    if (conv.widthKind == Amount::kStar) count = starAmount(args);
    if (conv.widthKind == Amount::kLiteral) padWidth = conv.width;
    if (conv.precisionKind == Amount::kStar) count = starAmount(args);
    if (conv.precisionKind == Amount::kLiteral) cap = conv.precision;
  }
  if (count < 0) count = -1;

  std::u16string decoded;
  std::u16string_view units;
  if (eightBit) {
    const char* text = va_arg(args.list, const char*);
    if (text == nullptr) {
      units = count == 0 ? u"" : u"(null)";
    } else {
      decoded = decodeUtf8(text, count, cap);
      units = decoded;
    }
  } else {
    const char16_t* text = va_arg(args.list, const char16_t*);
    if (text == nullptr) {
      units = count == 0 ? u"" : u"(null)";
    } else if (count >= 0) {
      units = std::u16string_view(text, static_cast<size_t>(count));
    } else {
      size_t n = 0;
      while ((cap < 0 || static_cast<int64_t>(n) < cap) && text[n] != 0) ++n;
      units = std::u16string_view(text, n);
    }
    if (cap >= 0 && static_cast<int64_t>(units.size()) >= cap) {
      units = units.substr(0, static_cast<size_t>(cap));
      // A cap never splits a surrogate pair.
      if (!units.empty() && isHighSurrogate(units.back())) units.remove_suffix(1);
    }
  }
  const int64_t padding = padWidth - static_cast<int64_t>(units.size());
  if (!leftJustify) out.fill(u' ', padding);
  out.put(units);
  if (leftJustify) out.fill(u' ', padding);
  return true;
}

bool writeConversion(BoundedOutput& out, Conversion& conv, Arguments& args) {
  const char16_t letter = conv.letter;
  if (letter == u'%') {
    // Only a bare "%%" is a percent sign.
    const bool bare = !conv.leftJustify && !conv.plusSign && !conv.spaceSign && !conv.zeroPad &&
                      !conv.alternate && conv.widthKind == Amount::kNone &&
                      conv.precisionKind == Amount::kNone && conv.size == Size::kPlain;
    if (bare) out.put(u'%');
    return bare;
  }
  if (kIntegerLetters.find(letter) != std::u16string_view::npos) {
    return writeInteger(out, conv, args);
  }
  if (kFloatLetters.find(letter) != std::u16string_view::npos) return writeFloat(out, conv, args);
  if (letter == u'c') return writeUnit(out, conv, args);
  if (letter == u's' || letter == u'S') return writeText(out, conv, args);
  if (letter == u'p') return writePointer(out, conv, args);
  return false;  // %n among them: a format never writes through its arguments
}

int32_t formatInto(const char16_t* format, int64_t formatLength, BoundedOutput& out,
                   Arguments& args) {
  if (formatLength <= 0) {
    formatLength = static_cast<int64_t>(std::char_traits<char16_t>::length(format));
  }
  const char16_t* p = format;
  const char16_t* end = format + formatLength;
  while (p < end) {
    const char16_t* literal = p;
    while (p < end && *p != u'%') ++p;
    out.put(std::u16string_view(literal, static_cast<size_t>(p - literal)));
    if (p == end) break;
    ++p;
    Conversion conv;
    if (!parseConversion(p, end, conv) || !writeConversion(out, conv, args)) {
      return static_cast<int32_t>(kHostStatusInvalid);
    }
  }
  return 0;
}

}  // namespace

int32_t formatUtf16(const char16_t* format, int64_t formatLength, char16_t* buffer,
                    int64_t capacity, int64_t* lengthOut, va_list args) {
  int64_t ignoredLength = 0;
  if (lengthOut == nullptr) lengthOut = &ignoredLength;
  *lengthOut = 0;
  if (capacity < 0 || (buffer == nullptr && capacity > 0)) {
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  if (format == nullptr) {
    if (capacity > 0) buffer[0] = 0;
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  BoundedOutput out(buffer, capacity > 0 ? capacity - 1 : 0);
  Arguments copy;
  va_copy(copy.list, args);
  int32_t status = 0;
  try {
    status = formatInto(format, formatLength, out, copy);
  } catch (...) {  // only allocation can throw here
    status = static_cast<int32_t>(kHostStatusNoMemory);
  }
  va_end(copy.list);
  if (status != 0) {
    if (capacity > 0) buffer[0] = 0;
    return status;
  }
  const int64_t length = out.length();
  *lengthOut = length;
  if (length >= capacity) {
    if (capacity > 0) buffer[capacity - 1] = 0;
    return static_cast<int32_t>(kHostStatusBufferTooSmall);
  }
  buffer[length] = 0;
  return 0;
}

int32_t formatUtf16ToString(const char16_t* format, int64_t formatLength, std::u16string& out,
                            va_list args) {
  out.clear();
  char16_t small[256];
  int64_t length = 0;
  va_list copy;
  va_copy(copy, args);
  int32_t status = formatUtf16(format, formatLength, small, 256, &length, copy);
  va_end(copy);
  if (status == 0) {
    out.assign(small, static_cast<size_t>(length));
    return 0;
  }
  if (status != static_cast<int32_t>(kHostStatusBufferTooSmall)) return status;
  if (length >= kMaxFormattedUnits) return static_cast<int32_t>(kHostStatusNoMemory);
  try {
    out.resize(static_cast<size_t>(length) + 1);
  } catch (...) {
    return static_cast<int32_t>(kHostStatusNoMemory);
  }
  va_copy(copy, args);
  status = formatUtf16(format, formatLength, out.data(), length + 1, &length, copy);
  va_end(copy);
  out.resize(status == 0 ? static_cast<size_t>(length) : 0);
  return status;
}

}  // namespace host
