// The settings layer over host words 14 to 17 (read, exists, write, error sink). Numbers stored
// as text are parsed here, so a countdown may be set by the user as "5" or "5.000".
#include "random/settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "random/stream.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"
#include "runtime/wide_text.h"
#include "tidemark/host/abi.h"

namespace {

// Up to 2^53 a double holds each whole number exactly, so a count kept within this bound survives
// the cast to int64_t in vxnrlimit unchanged.
constexpr double kTwoTo53 = 9007199254740992.0;

// A length below 1 means the name is zero-terminated and has to be measured. The name must not be
// null, so callers check it first.
int32_t lengthOf(const char16_t* name, int32_t length) {
  return length >= 1 ? length : static_cast<int32_t>(rtWideLength(name));
}

HostMessageSink* errorSink() {
  HostServices* host = rtHost();
  return host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
}

// Only the existence of the setting counts, so a value of "0" switches tracing on as well. The
// host is asked directly, which keeps this query out of the trace.
bool tracing() {
  static constexpr char16_t kDebug[] = u"OSENV.QOR_VXNR_DEBUG";
  HostServices* host = rtHost();
  return host != nullptr && host->namedValueExists != nullptr &&
         host->namedValueExists(host, kDebug, 20) != 0;
}

bool exists(const char16_t* name, int32_t length) {
  HostServices* host = rtHost();
  return host != nullptr && host->namedValueExists != nullptr &&
         host->namedValueExists(host, name, length) != 0;
}

// size counts bytes, not units: room in value on entry, bytes read on return. Without a host or
// its read service the status is the one for an absent setting, so callers quietly use their
// defaults.
int32_t get(const char16_t* name, int32_t length, int32_t kind, void* value, int64_t* size) {
  HostServices* host = rtHost();
  if (host == nullptr || host->namedValue == nullptr)
    return static_cast<int32_t>(kHostStatusNoSetting);
  return host->namedValue(host, name, length, kind, value, size);
}

// A missing write service gives a status that isTypeStatus accepts, so vxnrlimit tries the text
// form as well before it treats the write as failed.
int32_t set(const char16_t* name, int32_t length, int32_t kind, const void* value, int64_t size) {
  HostServices* host = rtHost();
  if (host == nullptr || host->setNamedValue == nullptr)
    return static_cast<int32_t>(kHostStatusInvalid);
  return host->setNamedValue(host, name, length, 1, kind, value, size, 0, 0);
}

// Both statuses are taken to mean that the setting holds another type, which vxnrlimit answers by
// switching from integer to text.
bool isTypeStatus(int32_t status) {
  return status == static_cast<int32_t>(kHostStatusInvalid) ||
         status == static_cast<int32_t>(kHostStatusWrongType);
}

void printFailure(const char* service, const char16_t* name, int32_t length, const char* operation,
                  int32_t status) {
  HostMessageSink* sink = errorSink();
  if (sink == nullptr) return;
  const int32_t printed = rtPrintMessage(sink, kRngError, u"%hs failed for %.*s in %hs", 0, service,
                                         length, name, operation);
  rtReportStatus(sink, kRngError, status);
  // When printing the line itself failed, that status is reported too, after the one that caused
  // the message.
  if (printed != 0) rtReportStatus(sink, kRngError, printed);
}

// Reads a text setting into buffer with room for capacity - 1 units; gives the units read.
int32_t readText(const char16_t* name, int32_t length, char16_t* buffer, int32_t capacity,
                 const char* operation, int32_t* statusOut) {
  buffer[0] = 0;
  // One unit is held back for the terminator, and the size is in bytes: a capacity of 100 units
  // offers 198 bytes.
  int64_t size = 2 * static_cast<int64_t>(capacity - 1);
  const int32_t status = get(name, length, kNamedValueText, buffer, &size);
  if (statusOut != nullptr) *statusOut = status;
  if (status == static_cast<int32_t>(kHostStatusBufferTooSmall)) {
    // Keep what fits: read the whole text into a scratch buffer and cut it.
    char16_t scratch[512];
    int64_t whole = sizeof scratch;
    // A text that does not fit the scratch buffer either gives 0 units without a message, and
    // statusOut keeps the first status.
    if (get(name, length, kNamedValueText, scratch, &whole) != 0) return 0;
    // With a capacity of 100, a text of 300 units is cut to 99 and the terminator goes to index
    // 99.
    const int32_t units = static_cast<int32_t>(std::min<int64_t>(whole / 2, capacity - 1));
    std::memcpy(buffer, scratch, static_cast<size_t>(units) * 2);
    buffer[units] = 0;
    if (statusOut != nullptr) *statusOut = 0;
    return units;
  }
  if (status != 0) {
    // An absent setting is normal and stays silent. A null operation silences the other failures
    // too, for a caller that reports them itself.
    if (status != static_cast<int32_t>(kHostStatusNoSetting) && operation != nullptr)
      printFailure("vxNameValueGet", name, length, operation, status);
    return 0;
  }
  const int32_t units = static_cast<int32_t>(size / 2);
  buffer[units] = 0;
  return units;
}

// Parses a countdown stored as text: blanks, an optional sign, digits, an optional point with
// zeros only, blanks. Gives false for anything else and for -2^53.
bool parseCount(const char16_t* text, int32_t length, double* out) {
  int32_t i = 0;
  while (i < length && text[i] == u' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  double value = 0;
  int32_t digits = 0;
  // From 2^53 on, further digits are consumed and counted but no longer added, so a very long
  // number cannot overflow and still parses to its end.
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    if (value < kTwoTo53) value = value * 10 + (text[i] - u'0');
  // A lone sign, a lone point or a blank text has no digits and is refused.
  if (digits == 0) return false;
  // Beyond the bound the two signs differ: a positive number is lowered to 2^53, a negative one is
  // refused.
  if (value > kTwoTo53) {
    if (negative) return false;
    value = kTwoTo53;
  }
  // "5.000" and "5." both pass as 5. With "5.5" the scan stops at the second 5 and the end test
  // below refuses it.
  if (i < length && text[i] == u'.') {
    for (++i; i < length && text[i] == u'0'; ++i) {
    }
  }
  while (i < length && text[i] == u' ') ++i;
  if (i != length) return false;
  if (negative && value >= kTwoTo53) return false;
  *out = negative ? -value : value;
  return true;
}

}  // namespace

int32_t vxnrtget(const char16_t* name, int32_t nameLength, char16_t* buffer, int32_t capacity) {
  if (capacity < 1) return capacity;
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  if (capacity == 1) return 1;
  if (name == nullptr) return 0;
  const int32_t length = nameLength > 0 ? nameLength : static_cast<int32_t>(rtWideLength(name));
  const int32_t units = readText(name, length, buffer, capacity, "vxnrtget", nullptr);
  if (units > 0 && tracing())
    rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)='%s'", 0, "vxnrtget", length, name, buffer);
  return units;
}

double vxnrdget(const char16_t* name, int32_t nameLength, double fallback) {
  if (name == nullptr) return fallback;
  const int32_t length = lengthOf(name, nameLength);
  double value = fallback;
  int64_t size = 8;
  const int32_t status = get(name, length, kNamedValueDouble, &value, &size);
  if (status != 0) {
    // The failed read may have touched value, so the default is put back before it is traced and
    // returned.
    value = fallback;
    if (status != static_cast<int32_t>(kHostStatusNoSetting))
      printFailure("vxNameValueGet", name, length, "vxnrdget", status);
  }
  if (tracing())
    rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)=%20g", 0, "vxnrdget", length, name, value);
  return value;
}

// A stored 5 becomes 4, which is written back and returned. A stored 1 becomes 0 and reports the
// limit, the next call gives -1, and the count then stays at -1. An absent setting with default 10
// is created at 10 and gives 10, and the call after that gives 9.
int32_t vxnrlimit(const char16_t* name, int32_t nameLength, int64_t fallback) {
  if (name == nullptr) return static_cast<int32_t>(fallback);
  const int32_t length = lengthOf(name, nameLength);
  const bool trace = tracing();
  int64_t count = fallback;
  if (exists(name, length)) {
    int64_t read = 0;
    int64_t size = 8;
    int32_t status = get(name, length, kNamedValueInteger, &read, &size);
    bool haveNumber = status == 0;
    // The integer read was refused for its type, so the value may be a number the user typed as
    // text. readText gets no operation name because the failure is reported here.
    if (isTypeStatus(status)) {
      char16_t text[100];
      int32_t textStatus = 0;
      const int32_t units = readText(name, length, text, 100, nullptr, &textStatus);
      double parsed = 0;
      // Nothing came back as text either, so the status of the integer read is the one worth
      // reporting.
      if (units == 0) {
        printFailure("vxNameValueGet", name, length, "vxnrlget", status);
      } else if (parseCount(text, units, &parsed)) {
        read = static_cast<int64_t>(parsed);
        haveNumber = true;
      } else {
        rtReportStatus(errorSink(), kRngError, static_cast<int32_t>(kRngMsgSettingNotNumber), units,
                       text, length, name, -(1ll << 53), 1ll << 53);
      }
    } else if (status != 0 && status != static_cast<int32_t>(kHostStatusNoSetting)) {
      printFailure("vxNameValueGet", name, length, "vxnrlget", status);
    }
    if (!haveNumber) {
      if (trace)
        rtPrintMessage(errorSink(), kRngError,
                       u"vxNameValueGet failed for %.*s in %hs. The existing value may not be a "
                       u"VXChar string or QORLONG.",
                       0, length, name, "vxnrlimit");
      // An unreadable value counts as 100, so 99 is written over it. Once that write succeeds, the
      // next call finds a number and the error does not repeat.
      read = 100;
    } else if (trace) {
      rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)=%lli", 0, "vxnrlget", length, name,
                     static_cast<long long>(read));
    }
    count = read - 1;
    // Only the step from 1 to 0 reports the limit; later calls go on to -1 and pass this test
    // silently.
    if (count == 0)
      rtReportStatus(errorSink(), kRngNote, static_cast<int32_t>(kRngMsgLimitReached), length,
                     name);
    // Holding the count at -1 keeps a used-up counter from running down without end.
    if (count < -1) count = -1;
  }
  // Write the count back, as text where the user stored text.
  int32_t status = set(name, length, kNamedValueInteger, &count, 8);
  // The host refused an integer for this setting, so the same count is offered as decimal text.
  if (isTypeStatus(status)) {
    char16_t text[25];
    // The longest 64-bit value takes 20 units with its sign, so 25 leave room for the terminator.
    // The write below takes bytes, hence 2 * units.
    const int64_t units = rtFormatWide(text, 25, u"%lli", static_cast<long long>(count));
    status = units < 0 ? static_cast<int32_t>(kHostStatusInvalid)
                       : set(name, length, kNamedValueText, text, 2 * units);
    if (status == 0 && trace)
      rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)='%.*s'", 0, "vxnrlset", length, name,
                     static_cast<int>(units), text);
  } else if (status == 0 && trace) {
    rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)=%lli", 0, "vxnrlset", length, name,
                   static_cast<long long>(count));
  }
  if (status != 0 && status != static_cast<int32_t>(kHostStatusNoSetting)) {
    printFailure("vxNameValueSet", name, length, "vxnrlset", status);
    rtReportStatus(errorSink(), kRngError, status);
  }
  if (trace)
    rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)=%lli", 0, "vxnrlimit", length, name,
                   static_cast<long long>(count));
  return static_cast<int32_t>(count);
}

int32_t vxnrlook(const char16_t* name, int32_t nameLength, int32_t fallback, const VxnrWord* words,
                 int32_t wordCount) {
  if (name == nullptr) return fallback;
  const int32_t length = lengthOf(name, nameLength);
  char16_t value[100];
  int32_t units = readText(name, length, value, 100, "vxnrtget", nullptr);
  while (units > 0 && value[units - 1] == u' ') --units;
  if (units == 0) return fallback;
  // Only the setting is upper-cased, so the words in the table must already be in upper case to
  // match.
  rtWideUpcase(value, units);
  const bool trace = tracing();
  // The table ends at wordCount or at the first null word, whichever comes first, and the first
  // equal word wins.
  for (int32_t i = 0; i < wordCount && words[i].word != nullptr; ++i) {
    const int32_t wordLength = static_cast<int32_t>(rtWideLength(words[i].word));
    // Comparing lengths first keeps memcmp inside both texts and stops "AB" from matching "ABC".
    const bool equal = wordLength == units &&
                       std::memcmp(words[i].word, value, static_cast<size_t>(units) * 2) == 0;
    if (trace)
      rtPrintMessage(errorSink(), kRngInfo,
                     equal ? u"%hs(%.*s) '%.*s' == '%.*s' %i" : u"%hs(%.*s) '%.*s' != '%.*s' %i", 0,
                     "vxnrlook", length, name, units, value, wordLength, words[i].word,
                     words[i].value);
    if (equal) {
      if (trace)
        rtPrintMessage(errorSink(), kRngInfo, u"%hs(%.*s)=%i '%.*s'", 0, "vxnrlook", length, name,
                       words[i].value, units, value);
      return words[i].value;
    }
  }
  rtReportStatus(errorSink(), kRngError, static_cast<int32_t>(kRngMsgSettingNotWord), units, value,
                 length, name);
  // Emptying the setting makes later calls leave at the units == 0 test with the default, so the
  // same bad word is not reported again.
  const int32_t status = set(name, length, kNamedValueText, u"", 0);
  if (status != 0 && status != static_cast<int32_t>(kHostStatusNoSetting))
    printFailure("vxNameValueSet", name, length, "vxnrtset", status);
  return fallback;
}
