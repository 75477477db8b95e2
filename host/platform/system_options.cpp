// System options with their defaults, and macro variables kept among the host settings.
#include "host/platform/system_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "runtime/processors.h"

namespace host {
namespace {

// The casts through unsigned char here and in the other character tests matter because the cctype
// functions are undefined for negative values, which a plain char can hold for non-ASCII bytes.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

// A whole text read as a finite number; false when it is not one.
bool readWholeNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  // strtod sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text: for "12abc" strtod stops after two of five characters.
  // ERANGE catches values such as "1e999", and isfinite catches the words "inf" and "nan", which
  // strtod accepts. On failure *value is left untouched.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

}  // namespace

std::optional<std::string> systemOptionText(HostImpl& host, std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A setting wins over the default even when its text is empty or not a valid value, and it is
  // returned as written. The name is looked up as given; only the defaults below are matched in
  // any letter case.
  if (const auto setting = host.textSetting(toUtf16(name))) return toUtf8(*setting);
  const std::string key = upper(name);
  if (key == "THREADS") return std::string("1");
  if (key == "CPUCOUNT") return std::to_string(rtAvailableProcessors());
  if (key == "VALIDVARNAME") return std::string("V7");
  return std::nullopt;
}

std::string systemOptionRefusal(std::string_view name, std::string_view value) {
  const std::string key = upper(trimmed(name));
  const std::string word = upper(trimmed(value));
  double number = 0;
  if (key == "THREADS") {
    // The value has been trimmed and upper-cased, so " yes " passes. "4" and "4.0" both pass the
    // floor test, while "2.5" and "-1" are refused.
    if (word == "YES" || word == "NO" || word == "ON" || word == "OFF" ||
        (readWholeNumber(word, &number) && number >= 0 && number == std::floor(number)))
      return {};
    return "the option THREADS takes YES, NO, ON, OFF or a whole number (0 for off), not \"" +
           std::string(value) + "\"; give one of those (or write THREADS or NOTHREADS in OPTIONS)";
  }
  if (key == "CPUCOUNT") {
    // ACTUAL is accepted as a word here and only becomes a processor count when systemOptionNumber
    // reads it.
    if (word == "ACTUAL" || (readWholeNumber(word, &number) && number >= 1 && number <= 1024 &&
                             number == std::floor(number)))
      return {};
    return "the option CPUCOUNT takes a whole number from 1 to 1024 or ACTUAL, not \"" +
           std::string(value) + "\"";
  }
  if (key == "VALIDVARNAME") {
    if (word == "V7" || word == "UPCASE" || word == "ANY") return {};
    return "the option VALIDVARNAME takes V7, UPCASE or ANY, not \"" + std::string(value) + "\"";
  }
  return {};
}

int32_t systemOptionNumber(HostImpl& host, std::string_view name, double* value) {
  const auto text = systemOptionText(host, name);
  // A null value pointer gives the same result as an absent option.
  if (!text || value == nullptr) return 1;
  const std::string word = upper(trimmed(*text));
  if (word == "YES" || word == "ON") {
    *value = 1;
    return 0;
  }
  if (word == "NO" || word == "OFF") {
    *value = 0;
    return 0;
  }
  // ACTUAL has a meaning only for CPUCOUNT; under another name it falls through to the number
  // parse and gives 1.
  if (word == "ACTUAL" && upper(name) == "CPUCOUNT") {
    *value = rtAvailableProcessors();
    return 0;
  }
  // Text that is no number also ends here: the default "V7" of VALIDVARNAME gives 1 and leaves
  // *value as it was.
  return readWholeNumber(word, value) ? 0 : 1;
}

bool isMacroName(std::string_view name) {
  // The length is checked first, so name[0] below is never read from an empty name.
  if (name.empty() || name.size() > 32) return false;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::optional<std::string> macroVariableText(HostImpl& host, std::string_view name) {
  if (!isMacroName(name)) return std::nullopt;
  // setMacroVariable builds the same "MACRO." key, so the prefix must change in both places. The
  // name's letter case is kept in the key.
  const auto setting = host.textSetting(toUtf16("MACRO." + std::string(name)));
  if (!setting) return std::nullopt;
  return toUtf8(*setting);
}

int32_t macroVariableNumber(HostImpl& host, std::string_view name, double* value) {
  const auto text = macroVariableText(host, name);
  if (!text) return kMacroAbsent;
  const std::string number = trimmed(*text);
  // This test comes before the parse because readWholeNumber refuses both forms. Trimming first
  // makes " . " missing too.
  if (number.empty() || number == ".") {
    if (value != nullptr) *value = kRtMissing;
    return 0;
  }
  // Parsing into a local keeps *value unchanged on kMacroNotNumber. A null value pointer is
  // allowed and just tests whether the text reads as a number.
  double read = 0;
  if (!readWholeNumber(number, &read)) return kMacroNotNumber;
  if (value != nullptr) *value = read;
  return 0;
}

bool setMacroVariable(HostImpl& host, std::string_view name, std::string_view value) {
  if (!isMacroName(name)) return false;
  // The value is stored without a check, so "abc" is accepted here and later gives kMacroNotNumber
  // when read as a number.
  host.setText(toUtf16("MACRO." + std::string(name)), toUtf16(value));
  return true;
}

}  // namespace host
