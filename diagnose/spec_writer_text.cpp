/*
 * Supplies the text layer beneath the spec writers: code-to-keyword lookups, XML escaping and the
 * appending methods of SpecText. Markup, escaped text and numbers all end up in wide(), the one
 * place that touches the buffer. Once the status is nonzero, wide() appends nothing more, so a
 * chain of calls can run on after a failure and still report the first cause.
 */
#include "diagnose/spec_writer_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "runtime/missing.h"
#include "spec/keyword_tables.h"

namespace {

constexpr std::u16string_view kUnknown = u"UNKNOWN";

// The replacement of a unit that must be escaped, or empty.
std::u16string_view entityOf(char16_t unit) {
  // Each source unit is looked up once and the replacement is not scanned again, so a source text
  // "&lt;" becomes "&amp;lt;" and reads back unchanged.
  switch (unit) {
    case u'&':
      return u"&amp;";
    case u'<':
      return u"&lt;";
    case u'>':
      return u"&gt;";
    case u'"':
      return u"&quot;";
    case u'\'':
      return u"&apos;";
    default:
      return {};
  }
}

}  // namespace

int32_t dgStatisticName(int32_t code, const char16_t** name) {
  const std::u16string_view found = specStatisticName(code);
  *name = found.empty() ? nullptr : found.data();
  return found.empty() ? -1 : static_cast<int32_t>(found.size());
}

std::u16string_view dgTransformName(int32_t code) {
  const std::u16string_view name = specTransformName(code);
  return name.empty() ? kUnknown : name;
}

std::u16string_view dgTransformOptionName(int32_t code) {
  const std::u16string_view name = specBackTransformName(code);
  return name.empty() ? kUnknown : name;
}

std::u16string_view dgModelTypeName(int32_t code) {
  // The code is the position, so the kUnknown entries hold places open: they keep COMBINED at 20,
  // UCMScore at 22 and CSLScore at 26. A negative code turns into a large unsigned index and gives
  // UNKNOWN.
  static constexpr std::u16string_view kNames[] = {
      u"UNKNOWN", u"SELECTLIST", u"GENERALARIMA", u"UCM",         u"ESM",        u"IDM",
      u"EXT",     u"ARIMASCORE", u"UCMSCORE",     u"ESMSCORE",    u"IDMSCORE",   u"EXTSCORE",
      u"CROSTON", u"CURVEFIT",   u"MOVINGAVG",    u"MULTIPLEREG", u"RANDOMWALK", u"BSM",
      kUnknown,   kUnknown,      u"COMBINED",     kUnknown,       u"UCMScore",   kUnknown,
      kUnknown,   kUnknown,      u"CSLScore"};
  const auto index = static_cast<uint32_t>(code);
  return index < std::size(kNames) ? kNames[index] : kUnknown;
}

int64_t dgEscapeXml(const char16_t* source, int64_t n, char16_t* destination, int64_t capacity) {
  if (source == nullptr || n <= 0) return 0;
  int64_t escaped = 0;
  // The first pass only measures, so that nothing is written unless everything fits. For "a<b" it
  // counts 1 + 4 + 1 = 6; a capacity of 5 then gives -6. No terminator is counted or written.
  for (int64_t i = 0; i < n; ++i) {
    const std::u16string_view entity = entityOf(source[i]);
    escaped += entity.empty() ? 1 : static_cast<int64_t>(entity.size());
  }
  if (destination == nullptr) return escaped;
  if (escaped > capacity) return -escaped;
  char16_t* out = destination;
  for (int64_t i = 0; i < n; ++i) {
    const std::u16string_view entity = entityOf(source[i]);
    if (entity.empty()) {
      *out++ = source[i];
    } else {
      out += entity.copy(out, entity.size());
    }
  }
  return escaped;
}

SpecText& SpecText::wide(std::u16string_view text) {
  if (status_ == 0 && !text.empty())
    status_ = rtBufferAppend(buffer_, text.data(), static_cast<int64_t>(text.size()));
  return *this;
}

SpecText& SpecText::raw(std::string_view ascii) {
  char16_t units[512];
  // Widens in pieces of up to 512 units, so text of any length passes through the fixed array:
  // 1200 characters go out as 512, 512 and 176. A failed append ends the loop.
  while (status_ == 0 && !ascii.empty()) {
    const size_t n = std::min(ascii.size(), std::size(units));
    // The unsigned cast prevents sign extension where char is signed; byte 0xE9 would otherwise
    // become 0xFFE9.
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(ascii[i]);
    wide(std::u16string_view(units, n));
    ascii.remove_prefix(n);
  }
  return *this;
}

SpecText& SpecText::escaped(std::u16string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size() && status_ == 0; ++i) {
    const std::u16string_view entity = entityOf(text[i]);
    if (entity.empty()) continue;
    // Writes the plain run before the special unit, then its entity. For "a<b" this appends "a"
    // and "&lt;" and moves start to 2; the final call appends "b".
    wide(text.substr(start, i - start)).wide(entity);
    start = i + 1;
  }
  return wide(text.substr(std::min(start, text.size())));
}

SpecText& SpecText::attribute(std::string_view name, std::u16string_view value) {
  return raw(" ").raw(name).raw("=\"").escaped(value).raw("\"");
}

SpecText& SpecText::number(const char* format, double value) {
  // A missing value is written as the readers' missing-value text.
  if (rtIsMissing(value)) return raw(".");
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, value);
  // snprintf returns the length it needed, so a result of 512 or more means the text was cut and
  // must not be used. The largest double in "%f" takes 316 characters and fits.
  if (n < 0 || n >= static_cast<int>(sizeof text)) {
    // An earlier failure is kept, so the status still names the first cause.
    if (status_ == 0) status_ = kDgWriterBadPiece;
    return *this;
  }
  return raw(std::string_view(text, static_cast<size_t>(n)));
}

SpecText& SpecText::integer(int64_t value) {
  // A 64-bit value needs at most 20 characters with its sign, so 32 always suffice.
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return raw(std::string_view(text, static_cast<size_t>(n)));
}
