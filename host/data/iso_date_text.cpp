// Reading the YYYY-MM-DD[THH:MM[:SS]] form: the first dash after at least four characters
// must be followed by two digits, a dash and two digits ("1e-5" is therefore not a date).
#include "host/data/iso_date_text.h"

#include <charconv>

#include "interval/calendar.h"

namespace host {
namespace {

// Digits only (no sign), the whole text.
bool readDigits(std::string_view text, int64_t& value) {
  // from_chars takes a minus sign for a signed type, so the first character is tested here: "-5"
  // is refused before the conversion runs.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The conversion must reach the end of the text, which refuses "12a"; a run of digits too large
  // for int64_t comes back as an error, not as a wrapped value.
  return error == std::errc() && end == text.data() + text.size();
}

bool readTwoDigits(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (text.size() != 2 || !readDigits(text, wide)) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

}  // namespace

IsoDateForm readIsoDateTime(std::string_view text, IsoDateTimeText& out) {
  // The search starts at index 1, so a leading minus is not taken for the dash after the year; in
  // "2024-01-15" the dash is at 4 and the size is 4 + 6 = 10.
  const size_t dash = text.find('-', 1);
  if (dash == std::string_view::npos || dash < 4 || text.size() < dash + 6 ||
      text[dash + 3] != '-') {
    return IsoDateForm::kNotADate;
  }
  // Reset only once the shape fits: for kNotADate the caller's `out` keeps what it held, while a
  // malformed form may leave it partly filled.
  out = IsoDateTimeText{};
  int64_t year = 0;
  if (!readDigits(text.substr(0, dash), year) ||
      !readTwoDigits(text.substr(dash + 1, 2), out.month) ||
      !readTwoDigits(text.substr(dash + 4, 2), out.day)) {
    return IsoDateForm::kMalformedDate;
  }
  out.year = year;
  if (text.size() == dash + 6) return IsoDateForm::kDate;
  if (text[dash + 6] != 'T' && text[dash + 6] != ' ') return IsoDateForm::kMalformedDate;
  const std::string_view time = text.substr(dash + 7);
  // The size is tested first, so time[2] and time[5] are read only where they exist.
  const bool shaped = (time.size() == 5 || time.size() == 8) && time[2] == ':' &&
                      (time.size() == 5 || time[5] == ':');
  if (!shaped || !readTwoDigits(time.substr(0, 2), out.hour) ||
      !readTwoDigits(time.substr(3, 2), out.minute) ||
      (time.size() == 8 && !readTwoDigits(time.substr(6, 2), out.second)) || out.hour > 23 ||
      out.minute > 59 || out.second > 59) {
    return IsoDateForm::kMalformedTime;
  }
  out.hasTime = true;
  return IsoDateForm::kDatetime;
}

std::string_view notADateReason(std::string_view text) {
  IsoDateTimeText date;
  const IsoDateForm form = readIsoDateTime(text, date);
  // Only these two forms guarantee that year, month and day were all read.
  if ((form == IsoDateForm::kDate || form == IsoDateForm::kDatetime) &&
      ivlIsDroppedLeapDay(date.year, date.month, date.day))
    return " in this calendar: years divisible by 4000 are not leap years";
  return {};
}

}  // namespace host
