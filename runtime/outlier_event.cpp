// Names and regressors of outliers (runtime/outlier_event.h).
#include "runtime/outlier_event.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// An unknown kind gives an empty view, which rtOutlierEventName takes as its sign to return no
// name.
std::u16string_view prefixOf(int32_t kind) {
  switch (kind) {
    case kRtOutlierAdditive:
      return u"AO";
    case kRtOutlierLevelShift:
      return u"LS";
    case kRtOutlierTemporaryShift:
      return u"TLS";
    default:
      return {};
  }
}

void appendNumber(int64_t value, std::u16string* out) {
  // The longest int64_t takes 20 characters with its sign, so 24 always suffice and the
  // conversion's error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (const char* c = digits; c != result.ptr; ++c) out->push_back(static_cast<char16_t>(*c));
}

// Only a to z change; other characters, digits and the underscore included, pass through as they
// are.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Whether `text` starts with `word` (letters in either case); removes it when it does.
bool take(std::u16string_view* text, std::u16string_view word) {
  if (text->size() < word.size()) return false;
  // Only the text is raised to upper case, so `word` must be given in capitals. A mismatch returns
  // before anything is removed, which lets the caller try another word on the same text.
  for (size_t i = 0; i < word.size(); ++i)
    if (upper((*text)[i]) != word[i]) return false;
  text->remove_prefix(word.size());
  return true;
}

// A positive decimal number without sign or leading zero at the start of `text`, removed.
bool takeNumber(std::u16string_view* text, int64_t* value) {
  size_t digits = 0;
  while (digits < text->size() && (*text)[digits] >= u'0' && (*text)[digits] <= u'9') ++digits;
  // Eighteen digits stay below 10^18, within int64_t, so the sum below cannot overflow. Refusing a
  // leading zero also refuses the number 0 and spellings such as "AO043OBS".
  if (digits == 0 || digits > 18 || (*text)[0] == u'0') return false;
  int64_t v = 0;
  for (size_t i = 0; i < digits; ++i) v = v * 10 + ((*text)[i] - u'0');
  *value = v;
  text->remove_prefix(digits);
  return true;
}

}  // namespace

std::u16string rtOutlierEventName(const RtOutlierEvent& outlier) {
  const std::u16string_view prefix = prefixOf(outlier.kind);
  if (prefix.empty() || outlier.observation < 1) return {};
  const bool temporary = outlier.kind == kRtOutlierTemporaryShift;
  if (temporary && outlier.duration < 1) return {};
  std::u16string name(prefix);
  appendNumber(outlier.observation, &name);
  if (temporary) {
    name.push_back(u'_');
    appendNumber(outlier.duration, &name);
  }
  name.append(u"OBS");
  return name;
}

bool rtParseOutlierEventName(std::u16string_view name, RtOutlierEvent* out) {
  // Parsing fills a local record, so `*out` keeps its old value when the name is refused.
  RtOutlierEvent e;
  // TLS before LS: "TLS" does not start with "LS", but the order keeps the test plain.
  if (take(&name, u"TLS"))
    e.kind = kRtOutlierTemporaryShift;
  else if (take(&name, u"AO"))
    e.kind = kRtOutlierAdditive;
  else if (take(&name, u"LS"))
    e.kind = kRtOutlierLevelShift;
  else
    return false;
  if (!takeNumber(&name, &e.observation)) return false;
  // "TLS43_4OBS" has "43_4OBS" left here before the number was taken and "_4OBS" after it; this
  // step takes "_" and 4, leaving "OBS". Other kinds keep duration 0.
  if (e.kind == kRtOutlierTemporaryShift && !(take(&name, u"_") && takeNumber(&name, &e.duration)))
    return false;
  // Nothing may follow the suffix: "AO43OBS1" is refused.
  if (!take(&name, u"OBS") || !name.empty()) return false;
  *out = e;
  return true;
}

void rtOutlierColumn(int32_t kind, int64_t position, int64_t duration, int64_t n, double* column) {
  std::fill(column, column + std::max<int64_t>(n, 0), 0.0);
  if (position < 0 || position >= n) return;
  // The end is exclusive. With n = 10, position 7 and duration 5, a temporary shift ends at
  // min(12, 10) = 10, so rows 7 to 9 get 1. A duration of 0 or less gives an empty range.
  const int64_t end = kind == kRtOutlierAdditive ? position + 1
                      : kind == kRtOutlierLevelShift
                          ? n
                          : std::min(position + std::max<int64_t>(duration, 0), n);
  std::fill(column + position, column + end, 1.0);
}
