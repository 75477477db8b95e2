// The holdout rule, outlier event names, engine status mapping, model codes and entry labels.
#include "manager/manager_utilities.h"

#include <cmath>

#include "framework/status_trace.h"
#include "manager/manager_abi.h"

// With a count of 10 and 25 percent, n = 30 gives a share of 7.5 and a result of 7, while n = 100
// gives 25 and the count of 10 wins.
int64_t mgrHoldoutLength(int64_t count, double percent, int64_t n) {
  if (count == 0) return 0;
  if (percent == 0.0) return count;
  const double share = percent / 100.0 * static_cast<double>(n);
  // fmin keeps the count when the share is not a number.
  const double length = std::fmin(static_cast<double>(count), share);
  return static_cast<int64_t>(std::trunc(length));
}

bool mgrIsOutlierEventName(std::u16string_view name) {
  // Guarantees that the reads at n - 3 and at index 1 below stay inside the name.
  if (name.size() <= 3) return false;
  // Clearing bit 0x20 folds ASCII lower case to upper case. It alters digits and signs too, but
  // only the two cases of a letter can fold to that letter, so the comparisons stay exact.
  auto upper = [](char16_t c) { return static_cast<char16_t>(c & ~char16_t{0x20}); };
  const bool start = (upper(name[0]) == u'L' && upper(name[1]) == u'S') ||
                     (upper(name[0]) == u'A' && upper(name[1]) == u'O');
  if (!start) return false;
  const size_t n = name.size();
  if (upper(name[n - 1]) == u'D') return true;
  return upper(name[n - 3]) == u'O' && upper(name[n - 2]) == u'B' && upper(name[n - 1]) == u'S';
}

// Has no case for success: any status but the two named ones becomes kMgrEngineFailed, so call it
// only once an engine has failed.
int32_t mgrMapEngineStatus(int32_t status) {
  if (status == kMoNoMemory) return kMgrLockFailed;
  if (status == kMoBadArgument) return kMgrBusy;
  return kMgrEngineFailed;
}

// Positions count from 0. For example "xx2x12x301" gives {2, 3, 0, 1, 1, -1}: family 2, transform
// 3, no seasonal, a trend, some inputs, and events unknown because positions 10 and 11 are past
// the end.
std::array<int32_t, 6> mgrDecodeModelCode(std::string_view code) {
  auto at = [code](size_t i) { return i < code.size() ? code[i] : ' '; };
  std::array<int32_t, 6> out{};
  const char family = at(2);
  if (family == '2' || (family >= 'D' && family <= 'G'))
    out[0] = 2;
  else if (family == '3' || family == 'H')
    out[0] = 3;
  else if (family == '4')
    out[0] = 1;
  else if (family == '5' || family == 'C')
    out[0] = 4;
  else if (family == '6')
    out[0] = 5;
  else
    out[0] = 7;
  const char transform = at(7);
  out[1] = transform >= '1' && transform <= '5' ? transform - '0' : 6;
  // The code's digits are one above the result: '1' means no (0) and '2' means yes (1). Anything
  // else, blanks included, is unknown.
  auto flag = [](char c) { return c == '1' ? 0 : c == '2' ? 1 : -1; };
  out[2] = flag(at(4));
  out[3] = flag(at(5));
  // One blank of the two is enough for unknown. Only "00" means none, so "01" and "10" both give
  // 1.
  auto pair = [](char a, char b) {
    if (a == ' ' || b == ' ') return -1;
    return a == '0' && b == '0' ? 0 : 1;
  };
  out[4] = pair(at(8), at(9));
  out[5] = pair(at(10), at(11));
  return out;
}

// Shifts the specification's numbering up by one, so LOGIT 3 becomes 4, while -1 or 5 falls
// outside the range and gives 6.
int32_t mgrTransformCode(int32_t specTransform) {
  return specTransform >= 0 && specTransform <= 4 ? specTransform + 1 : 6;
}

namespace {

// The quoted value after the first occurrence of the key; empty when there is none.
std::u16string quotedAfter(std::u16string_view text, std::u16string_view key) {
  const size_t at = text.find(key);
  if (at == std::u16string_view::npos) return {};
  // The search starts behind the key and accepts any text before the opening quote. The value ends
  // at the next quote, with no escape handling.
  const size_t open = text.find(u'"', at + key.size());
  if (open == std::u16string_view::npos) return {};
  const size_t close = text.find(u'"', open + 1);
  if (close == std::u16string_view::npos) return {};
  return std::u16string(text.substr(open + 1, close - open - 1));
}

}  // namespace

std::u16string mgrParseLabel(std::u16string_view text) {
  std::u16string label = quotedAfter(text, u"label");
  // The search respects case, so "label" does not match inside "systemLabel". An empty "label"
  // value also falls through to this second key.
  if (label.empty()) label = quotedAfter(text, u"systemLabel");
  if (label.size() > 256) label.resize(256);
  return label;
}
