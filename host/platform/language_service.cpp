// The host's language service: transcoders between UTF-16 (encoding 25) and the session
// encoding UTF-8 (62), upper-casing and character classes of UTF-16 units, and locales that
// read and write numbers. Every locale reads and writes numbers by the C rules ('.' decimal
// point, no grouping), so numbers in specifications never depend on the user's locale; the
// host's settings read numbers from their text the same way (readNumberText).
#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>

#include "host/platform/host_impl.h"

namespace host {
namespace {

// The C.UTF-8 character tables, made once; glibc's *_l functions read them without any
// process-wide locale state.
locale_t utf8Ctype() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // object is kept for the life of the process, so callers use it without freeing it.
  static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return ctype;
}

// --- Transcoders -------------------------------------------------------------------------

struct Transcoder {
  HostTranscoder table;  // first: the table pointer is the transcoder
  // Both codes are set by makeTranscoder and not changed afterwards. At least one of them is
  // UTF-16, because both factory functions pass that code for one side; transcode relies on this
  // when it picks its branch.
  int32_t from = 0;
  int32_t to = 0;
};

Transcoder* transcoderOf(HostTranscoder* table) { return reinterpret_cast<Transcoder*>(table); }

// Converts the whole input into a temporary string first, so the size is known before the target
// is touched: when the result does not fit, nothing is written and the count stays 0. Lengths and
// capacity are bytes, not units: the UTF-8 text "A" (1 byte) becomes 2 bytes of UTF-16. Nothing is
// remembered between calls, so a character must not be split over two of them.
int32_t transcode(HostTranscoder* table, const void* source, int64_t bytes, void* target,
                  int64_t capacity, int64_t* bytesWritten, int64_t) {
  Transcoder* t = transcoderOf(table);
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (bytes < 0 || capacity < 0 || (bytes > 0 && source == nullptr))
    return static_cast<int32_t>(kHostStatusInvalid);
  std::string bytesOut;
  // Equal codes mean UTF-16 to UTF-16; the bytes are copied without being decoded.
  if (t->from == t->to) {
    bytesOut.assign(static_cast<const char*>(source), static_cast<size_t>(bytes));
  } else if (t->from == kEncodingUtf8) {
    const std::u16string wide =
        toUtf16(std::string_view(static_cast<const char*>(source), static_cast<size_t>(bytes)));
    bytesOut.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  } else {
    // Here the source is UTF-16 and the target UTF-8. A unit takes two bytes, so 5 bytes cannot be
    // whole units and are refused.
    if (bytes % 2 != 0) return static_cast<int32_t>(kHostStatusInvalid);
    std::u16string wide(static_cast<size_t>(bytes / 2), u'\0');
    // Copying into a u16string, rather than casting the source pointer, lets the source start at
    // an odd address.
    std::memcpy(wide.data(), source, static_cast<size_t>(bytes));
    bytesOut = toUtf8(wide);
  }
  if (static_cast<int64_t>(bytesOut.size()) > capacity)
    return static_cast<int32_t>(kHostStatusBufferTooSmall);
  // With an empty result the target is not touched, so it may then be null.
  if (!bytesOut.empty()) std::memcpy(target, bytesOut.data(), bytesOut.size());
  if (bytesWritten != nullptr) *bytesWritten = static_cast<int64_t>(bytesOut.size());
  return 0;
}

void transcoderRelease(HostTranscoder* table) { delete transcoderOf(table); }

bool knownEncoding(int32_t encoding) {
  return encoding == kEncodingUtf16 || encoding == kEncodingUtf8;
}

// The encoding argument repeats whichever of from and to came from the caller; only that one needs
// checking, as the other is the UTF-16 constant. A null result means an unknown code, reported to
// the sink, or no memory, which is not reported. The caller ends the transcoder through its
// release operation.
HostTranscoder* makeTranscoder(int32_t from, int32_t to, int32_t encoding, HostMessageSink* sink) {
  if (!knownEncoding(encoding)) {
    sinkPrint(sink, 4, u"Unknown text encoding code %d.", encoding);
    return nullptr;
  }
  auto* t = new (std::nothrow) Transcoder;
  if (t == nullptr) return nullptr;
  t->table.release = transcoderRelease;
  t->table.convert = transcode;
  t->from = from;
  t->to = to;
  return &t->table;
}

HostTranscoder* transcoderToUtf16(HostLanguageService*, int32_t encoding, const void*,
                                  HostMessageSink* sink) {
  return makeTranscoder(encoding, kEncodingUtf16, encoding, sink);
}

HostTranscoder* transcoderFromUtf16(HostLanguageService*, int32_t encoding, const void*,
                                    HostMessageSink* sink) {
  return makeTranscoder(kEncodingUtf16, encoding, encoding, sink);
}

// The session's text is UTF-8 unless its settings name another encoding.
int32_t defaultEncoding(HostLanguageService*) { return kEncodingUtf8; }

// --- Characters --------------------------------------------------------------------------

char16_t upcase(HostLanguageService*, char16_t unit, int32_t) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;  // surrogate halves stay as they are
  const wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8Ctype());
  // The result must fit one UTF-16 unit; an upper-case form beyond 0xFFFF would be cut off by the
  // cast, so the unit is returned unchanged.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

// Collects every class the unit belongs to, then answers 1 if at least one is in the mask. A mask
// of upper and digit thus accepts "A" as well as "7", and a mask of 0 matches nothing.
int32_t hasClass(HostLanguageService*, char16_t unit, uint32_t mask) {
  const auto c = static_cast<wint_t>(unit);
  const locale_t l = utf8Ctype();
  uint32_t classes = 0;
  if (iswupper_l(c, l)) classes |= kCharClassUpper;
  if (iswlower_l(c, l)) classes |= kCharClassLower;
  if (iswdigit_l(c, l)) classes |= kCharClassDigit;
  if (iswspace_l(c, l)) classes |= kCharClassSpace;
  if (iswpunct_l(c, l)) classes |= kCharClassPunct;
  if (iswalpha_l(c, l)) classes |= kCharClassAlpha;
  return (classes & mask) != 0 ? 1 : 0;
}

// --- Numbers and locales -----------------------------------------------------------------

// The ASCII text of a number: units past 127 end it.
std::string asciiPrefix(const char16_t* text, int64_t length, int64_t& skipped) {
  std::string out;
  int64_t i = 0;
  while (i < length && (text[i] == u' ' || text[i] == u'\t')) ++i;
  // Reported to the caller because the blanks are missing from the returned text, and readNumber
  // must add them back to find its end position.
  skipped = i;
  // A zero unit also ends the text. Each unit becomes exactly one char, so offsets in the copy
  // match offsets in the source.
  for (; i < length && text[i] > 0 && text[i] < 128; ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

template <class Number>
int32_t readNumber(const char16_t* text, int64_t length, Number* value, const char16_t** end) {
  // Set before any check, so after a failure the end equals the start of the text; the value is
  // left untouched in that case.
  if (end != nullptr) *end = text;
  if (text == nullptr || length <= 0 || value == nullptr)
    return static_cast<int32_t>(kHostStatusInvalid);
  int64_t skipped = 0;
  const std::string ascii = asciiPrefix(text, length, skipped);
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  if (first != last && *first == '+') {  // from_chars takes no plus sign
    ++first;
    // A sign after a sign ("+-1", "++1") is not a number.
    if (first != last && (*first == '+' || *first == '-'))
      return static_cast<int32_t>(kHostStatusInvalid);
  }
  Number parsed{};
  const auto [ptr, error] = std::from_chars(first, last, parsed);
  // Covers text without a number as well as one out of range: "2147483648" fails for a 32-bit
  // integer but reads as a 64-bit one.
  if (error != std::errc()) return static_cast<int32_t>(kHostStatusInvalid);
  if constexpr (std::is_floating_point_v<Number>) {
    // from_chars accepts "inf" and "nan"; they are refused as numbers here.
    if (!std::isfinite(parsed)) return static_cast<int32_t>(kHostStatusInvalid);
  }
  *value = parsed;
  // For "  +42 x" two blanks are skipped and parsing stops 3 chars into "+42 x", plus sign
  // included, so the end is text + 5. Trailing text is no error; a caller that wants the whole
  // text used compares the end itself.
  if (end != nullptr) *end = text + skipped + (ptr - ascii.data());
  return 0;
}

struct Locale {
  HostLocale table;  // first: the table pointer is the locale
  std::u16string name;
};

Locale* localeOf(HostLocale* table) { return reinterpret_cast<Locale*>(table); }

int32_t localeReadDouble(HostLocale*, const char16_t* text, int64_t length, double* value,
                         const char16_t** end) {
  return readNumber(text, length, value, end);
}

int32_t localeReadInteger(HostLocale*, const char16_t* text, int64_t length, int64_t* value,
                          const char16_t** end) {
  return readNumber(text, length, value, end);
}

int32_t localeReadInteger32(HostLocale*, const char16_t* text, int64_t length, int32_t* value,
                            const char16_t** end) {
  return readNumber(text, length, value, end);
}

// Writing -42 needs 3 units: capacity 2 fails with length 0, capacity 3 succeeds without a
// terminating zero, and capacity 4 adds one. Callers should therefore go by the length, which
// never counts the zero.
int32_t localeWriteInteger(HostLocale*, int64_t value, int64_t, int64_t, int64_t, char16_t* buffer,
                           int64_t capacity, int64_t* lengthOut) {
  // The longest 64-bit value, -9223372036854775808, takes 20 chars, so to_chars cannot run out of
  // room and its error can be ignored.
  char digits[24];
  const auto [ptr, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  (void)error;
  const int64_t length = ptr - digits;
  if (lengthOut != nullptr) *lengthOut = 0;
  if (buffer == nullptr || length > capacity)
    return static_cast<int32_t>(kHostStatusBufferTooSmall);
  for (int64_t i = 0; i < length; ++i) buffer[i] = static_cast<char16_t>(digits[i]);
  if (length < capacity) buffer[length] = u'\0';
  if (lengthOut != nullptr) *lengthOut = length;
  return 0;
}

void localeRelease(HostLocale* table) { delete localeOf(table); }

HostLocale* makeLocale(std::u16string name) {
  auto* locale = new (std::nothrow) Locale;
  if (locale == nullptr) return nullptr;
  HostLocale& t = locale->table;
  t.release = localeRelease;
  t.readDouble = localeReadDouble;
  t.writeInteger = localeWriteInteger;
  t.readInteger = localeReadInteger;
  t.readInteger32 = localeReadInteger32;
  locale->name = std::move(name);
  return &locale->table;
}

// Any name of 1 to 64 units gets a new locale, with no lookup in a list of known ones; the caller
// owns it and ends it through release.
HostLocale* localeByName(HostLanguageService*, const char16_t* name, int64_t length,
                         HostMessageSink*) {
  if (name == nullptr || length <= 0 || length > 64) return nullptr;
  return makeLocale(std::u16string(name, static_cast<size_t>(length)));
}

// The session locale is the host's, kept for the service's lifetime.
struct LanguageService {
  HostLanguageService table;  // first: the table pointer is the service
  HostLocale* sessionLocale = nullptr;
};

// Lends the pointer: the service keeps ownership and releases the locale in
// releaseLanguageService.
HostLocale* serviceSessionLocale(HostLanguageService* table) {
  return reinterpret_cast<LanguageService*>(table)->sessionLocale;
}

// Does nothing, so a module that releases the service cannot destroy it for the others;
// releaseLanguageService does the real deletion.
void serviceRelease(HostLanguageService*) {}  // the host's own: lives as long as the host

}  // namespace

// The overload follows the type of value: "12.5" reads as 12.5 into a double, but as 12 into an
// int64_t, with the end left at the point.
int32_t readNumberText(const char16_t* text, int64_t length, double* value, const char16_t** end) {
  return readNumber(text, length, value, end);
}
int32_t readNumberText(const char16_t* text, int64_t length, int64_t* value, const char16_t** end) {
  return readNumber(text, length, value, end);
}

HostLanguageService* createLanguageService() {
  auto* service = new (std::nothrow) LanguageService;
  if (service == nullptr) return nullptr;
  HostLanguageService& t = service->table;
  t.release = serviceRelease;
  t.defaultEncoding = defaultEncoding;
  t.transcoderToUtf16 = transcoderToUtf16;
  t.transcoderFromUtf16 = transcoderFromUtf16;
  t.upcase = upcase;
  t.localeByName = localeByName;
  t.hasClass = hasClass;
  t.sessionLocale = serviceSessionLocale;
  // May be null when memory runs out; the service is still returned, which is why
  // releaseLanguageService tests the pointer.
  service->sessionLocale = makeLocale(u"en_US");
  return &service->table;
}

void releaseLanguageService(HostLanguageService* table) {
  if (table == nullptr) return;
  auto* service = reinterpret_cast<LanguageService*>(table);
  if (service->sessionLocale != nullptr) service->sessionLocale->release(service->sessionLocale);
  delete service;
}

}  // namespace host
