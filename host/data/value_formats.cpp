// Parsing display formats and writing values with them.
#include "host/data/value_formats.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Parses texts such as "DATE9." or "8.2" into a ValueFormat and writes values as fields of exactly
// the chosen width. parseValueFormat checks name, width and decimals against one table of formats.
// formatNumberField deals with missing values first, then picks a writer by kind; formatBestField
// is both its default and its fallback for fixed values that are too wide. Numbers are
// right-aligned, with asterisks where nothing useful fits, and texts are left-aligned and cut or
// padded.
struct FormatRow {
  const char* name;
  FormatKind kind;
  int32_t minWidth, maxWidth, defaultWidth;
};

// "$" stands for the character format; "" and "F" for w.d. A $ width of 0 means "as long as
// the value".
constexpr FormatRow kFormats[] = {
    {"BEST", FormatKind::kBest, 1, 32, 12},
    {"", FormatKind::kFixed, 1, 32, 12},
    {"F", FormatKind::kFixed, 1, 32, 12},
    {"$", FormatKind::kCharacter, 1, 32767, 0},
    {"DATE", FormatKind::kDate, 5, 11, 7},
    {"MMDDYY", FormatKind::kMmddyy, 2, 10, 8},
    {"YYMMDD", FormatKind::kYymmdd, 2, 10, 8},
    {"MONYY", FormatKind::kMonyy, 5, 7, 5},
    {"DATETIME", FormatKind::kDatetime, 16, 40, 16},
};

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The first row of a kind wins, so the fixed format resolves to the row with the empty name and
// not to "F".
const FormatRow& rowOf(FormatKind kind) {
  for (const FormatRow& row : kFormats)
    if (row.kind == kind) return row;
  return kFormats[0];
}

std::string rightAligned(std::string text, int32_t width) {
  // Digits are never cut off, as that would show a wrong number: "123456" in width 4 becomes
  // "****".
  if (static_cast<int32_t>(text.size()) > width)
    return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// Significant digits a plain or E-notation text shows (leading zeros do not count).
int significantDigits(const std::string& text) {
  int count = 0;
  bool started = false;
  for (char c : text) {
    // Exponent digits say nothing about precision, so counting stops at the E. "0.00120" counts 3
    // and "0" counts 0.
    if (c == 'E') break;
    if (!std::isdigit(static_cast<unsigned char>(c))) continue;
    if (c != '0') started = true;
    if (started) ++count;
  }
  return count;
}

void stripTrailingZeros(std::string& mantissa) {
  // Without a point the zeros are part of the value, and stripping them would turn 100 into 1.
  if (mantissa.find('.') == std::string::npos) return;
  while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
  if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
}

// Plain notation within `width`: the most decimals that fit, trailing zeros dropped; the
// leading "0" before the point is dropped only when without it no digit of the value would
// show (".5" in two places). Empty when nothing fits.
std::string plainBest(double value, int32_t width) {
  // The longest text is a sign, 309 digits, a point and 340 decimals, 651 characters in all.
  char buffer[800];
  std::string withoutZero;
  // Counting down makes the first text that fits the most precise one: 3.14159 in width 4 passes
  // over "3.1416" and "3.142" and returns "3.14".
  for (int decimals = std::min(width, 340); decimals >= 0; --decimals) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    stripTrailingZeros(text);
    if (static_cast<int32_t>(text.size()) <= width)
      return !withoutZero.empty() && significantDigits(text) == 0 ? withoutZero : text;
    std::string shorter = text;
    const size_t zero = shorter.find("0.");
    // The position test limits this to a leading zero; without it "10.5" would lose the 0 before
    // its point and read "1.5".
    if (zero != std::string::npos && (zero == 0 || (zero == 1 && shorter[0] == '-')))
      shorter.erase(zero, 1);
    // The first short form is the most precise and is kept while the loop goes on. For 0.5 in
    // width 2 it is ".5"; the loop then reaches "0", which shows no digit of the value, so ".5" is
    // returned.
    if (static_cast<int32_t>(shorter.size()) <= width && withoutZero.empty()) withoutZero = shorter;
  }
  return withoutZero;
}

// E notation within `width`: mantissa digits as many as fit, exponent without '+' or leading
// zeros ("1.2345679E14", "1E-10"). Empty when nothing fits.
std::string scientificBest(double value, int32_t width) {
  char buffer[64];
  // 16 decimals make 17 significant digits, enough to identify any double, so starting higher
  // would gain nothing.
  for (int digits = 16; digits >= 0; --digits) {
    std::snprintf(buffer, sizeof buffer, "%.*e", digits, value);
    std::string text = buffer;
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    stripTrailingZeros(mantissa);
    // Reading the exponent as a number drops its plus sign and leading zeros: "1e-05" becomes
    // "1E-5".
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string result = mantissa + "E" + std::to_string(exponent);
    if (static_cast<int32_t>(result.size()) <= width) return result;
  }
  return {};
}

std::string twoDigits(int64_t n) {
  char buffer[8];
  // The double remainder keeps the result within 0 to 99 for negative numbers too: 1960 gives "60"
  // and -5 gives "95".
  std::snprintf(buffer, sizeof buffer, "%02d", static_cast<int>(((n % 100) + 100) % 100));
  return buffer;
}

std::string fourDigits(int64_t n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(n));
  return buffer;
}

// A date (days since 1 January 1960) in one of the date formats; empty outside the calendar.
std::string dateText(FormatKind kind, double value, int32_t width) {
  // Rounding down keeps a fraction within its own day, also before 1960: -0.5 is day -1, 31
  // December 1959.
  const double day = std::floor(value);
  // Written as a negation so that NaN fails as well. The bound keeps the cast to int32_t below
  // defined.
  if (!(std::fabs(day) < 2147483647.0)) return {};
  int32_t month = 0, dayOfMonth = 0, year = 0;
  if (ivlDateToMdy(&month, &dayOfMonth, &year, static_cast<int32_t>(day)) != 0) return {};
  const std::string mm = twoDigits(month), dd = twoDigits(dayOfMonth), yy = twoDigits(year);
  const std::string yyyy = fourDigits(year), mon = kMonths[month - 1];
  // Each width picks the longest layout listed for it, and the caller pads the rest. Day 0 as a
  // DATE is "01JAN" in width 5, "01JAN60" in 7, "01JAN1960" in 9 and "01-JAN-1960" in 11.
  switch (kind) {
    case FormatKind::kDate:
      if (width == 5) return dd + mon;
      if (width <= 8) return dd + mon + yy;
      if (width <= 10) return dd + mon + yyyy;
      return dd + "-" + mon + "-" + yyyy;
    case FormatKind::kMmddyy:
      if (width <= 3) return mm;
      if (width == 4) return mm + dd;
      if (width == 5) return mm + "/" + dd;
      if (width <= 7) return mm + dd + yy;
      if (width <= 9) return mm + "/" + dd + "/" + yy;
      return mm + "/" + dd + "/" + yyyy;
    case FormatKind::kYymmdd:
      if (width <= 3) return yy;
      if (width == 4) return yy + mm;
      if (width == 5) return yy + "-" + mm;
      if (width <= 7) return yy + mm + dd;
      if (width <= 9) return yy + "-" + mm + "-" + dd;
      return yyyy + "-" + mm + "-" + dd;
    case FormatKind::kMonyy:
      return width <= 6 ? mon + yy : mon + yyyy;
    default:
      return {};
  }
}

// A datetime (seconds since midnight, 1 January 1960): ddMONyy:hh:mm:ss, with a four-digit
// year from width 18 on.
std::string datetimeText(double value, int32_t width) {
  // Rounding down gives times before 1960 the earlier day and a positive remainder: -1 is day -1
  // with 86399 seconds, written "31DEC59:23:59:59".
  const double days = std::floor(value / 86400.0);
  // The time part takes 9 characters, so the four-digit year needs 9 + 9 = 18. The 9 or 7 passed
  // on selects the date layout.
  const std::string date = dateText(FormatKind::kDate, days, width >= 18 ? 9 : 7);
  if (date.empty()) return {};
  const auto seconds = static_cast<int64_t>(std::floor(value - days * 86400.0));
  return date + ":" + twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" +
         twoDigits(seconds % 60);
}

}  // namespace

std::string missingValueText(double value) {
  // The kind of missing value is held in bits 40 to 47 of the double.
  const auto code = static_cast<uint8_t>((std::bit_cast<uint64_t>(value) >> 40) & 0xff);
  if (code == kRtMissingCodeUnderscore) return "_";
  // Letter codes run downwards from A, so the code one below A's is "B". A code outside the 26
  // letters that is not the underscore's shows as ".".
  if (code <= kRtMissingCodeLetterA && code > kRtMissingCodeLetterA - 26)
    return std::string(1, static_cast<char>('A' + (kRtMissingCodeLetterA - code)));
  return ".";
}

bool parseValueFormat(std::string_view text, ValueFormat& format, std::string& error) {
  std::string upper;
  for (char c : text)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  size_t at = 0;
  std::string name;
  if (at < upper.size() && upper[at] == '$') name.push_back(upper[at++]);
  while (at < upper.size() && std::isalpha(static_cast<unsigned char>(upper[at])))
    name.push_back(upper[at++]);
  // Only a bare "$" names a character format, so letters after it are refused.
  if (name.size() > 1 && name[0] == '$') {
    error = "the character format " + std::string(text) + " is not known";
    return false;
  }
  const size_t widthStart = at;
  while (at < upper.size() && std::isdigit(static_cast<unsigned char>(upper[at]))) ++at;
  const std::string widthText = upper.substr(widthStart, at - widthStart);
  // The point is required, since it tells a format from a plain name or number. "DATE9." splits
  // into DATE and 9; "8.2" has an empty name, width 8 and decimals 2.
  if (at >= upper.size() || upper[at] != '.') {
    error = "the format " + std::string(text) + " does not end its name and width with '.'";
    return false;
  }
  ++at;
  const size_t decimalsStart = at;
  while (at < upper.size() && std::isdigit(static_cast<unsigned char>(upper[at]))) ++at;
  const std::string decimalsText = upper.substr(decimalsStart, at - decimalsStart);
  // Anything left after the decimals is refused, and so is a lone ".". The digit limits also keep
  // the std::stoi calls below from overflowing.
  if (at != upper.size() || widthText.size() > 5 || decimalsText.size() > 2 ||
      (name.empty() && widthText.empty())) {
    error = "the format " + std::string(text) + " is not a format name, width and decimals";
    return false;
  }
  const FormatRow* row = nullptr;
  for (const FormatRow& candidate : kFormats)
    if (name == candidate.name) row = &candidate;
  if (row == nullptr) {
    error = "the format " + name + " is not known";
    return false;
  }
  ValueFormat parsed;
  parsed.kind = row->kind;
  parsed.widthGiven = !widthText.empty();
  parsed.width = parsed.widthGiven ? std::stoi(widthText) : row->defaultWidth;
  parsed.decimals = decimalsText.empty() ? 0 : std::stoi(decimalsText);
  // Only a given width is checked. The default for "$" is 0, which lies below that row's minimum
  // and means the length of the value.
  if (parsed.widthGiven && (parsed.width < row->minWidth || parsed.width > row->maxWidth)) {
    error = "the width of the format " + std::string(text) + " lies outside " +
            std::to_string(row->minWidth) + " to " + std::to_string(row->maxWidth);
    return false;
  }
  // Decimals belong to the fixed format alone and must be fewer than the width: "8.2" passes,
  // while "2.2" and even "DATE9.0" are refused.
  if (!decimalsText.empty() &&
      (parsed.kind != FormatKind::kFixed || parsed.decimals >= parsed.width)) {
    error = "the format " + std::string(text) + " cannot have " + decimalsText + " decimals";
    return false;
  }
  // The caller's format is written only after every check, so a failed parse leaves it unchanged.
  format = parsed;
  return true;
}

std::string valueFormatText(const ValueFormat& format) {
  // Texts come back in one standard form: "F8.2" gives "8.2", and "date." gives "DATE7." because
  // the default width is written out.
  std::string text = format.kind == FormatKind::kFixed ? "" : rowOf(format.kind).name;
  if (format.width > 0) text += std::to_string(format.width);
  text += ".";
  if (format.kind == FormatKind::kFixed && format.decimals > 0)
    text += std::to_string(format.decimals);
  return text;
}

std::string formatBestField(double value, int32_t width) {
  if (width <= 0) width = 12;
  if (rtIsMissing(value)) return rightAligned(missingValueText(value), width);
  if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
  // Zero has no significant digits, so the test below would turn it into asterisks.
  if (value == 0) return rightAligned("0", width);
  const std::string plain = plainBest(value, width);
  const std::string scientific = scientificBest(value, width);
  const int plainDigits = plain.empty() ? -1 : significantDigits(plain);
  const int scientificDigits = scientific.empty() ? -1 : significantDigits(scientific);
  // A count of 0 means a nonzero value would show as zero. In width 1, 0.0001 fits only as "0", so
  // the field is filled with asterisks.
  if (plainDigits <= 0 && scientificDigits <= 0)
    return std::string(static_cast<size_t>(width), '*');
  // The notation showing more digits wins, and plain wins a tie. In width 6, 123456789 has no
  // plain form, so "1.23E8" is used.
  return rightAligned(plainDigits >= scientificDigits ? plain : scientific, width);
}

std::string formatNumberField(const ValueFormat& format, double value, int32_t width) {
  // The caller's width comes first, then the format's own, then the default of its kind. The 12
  // below is for the character format, whose default is 0.
  if (width <= 0) width = format.width > 0 ? format.width : rowOf(format.kind).defaultWidth;
  if (width <= 0) width = 12;
  if (rtIsMissing(value)) return rightAligned(missingValueText(value), width);
  switch (format.kind) {
    case FormatKind::kFixed: {
      if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
      // A parsed fixed format has at most 31 decimals, so a sign, 309 digits, a point and the
      // decimals take 342 characters.
      char buffer[400];
      std::snprintf(buffer, sizeof buffer, "%.*f", format.decimals, value);
      std::string text = buffer;
      // A negative value that rounds to zero shows no sign its digits do not bear out.
      if (text[0] == '-' && std::strspn(text.c_str() + 1, "0.") == text.size() - 1)
        text.erase(0, 1);
      // With format 6.2, 12345.678 gives "12345.68", which is 8 characters, and the fallback
      // writes " 12346".
      if (static_cast<int32_t>(text.size()) <= width) return rightAligned(text, width);
      return formatBestField(value, width);  // too wide for its decimals: as many as fit
    }
    case FormatKind::kDate:
    case FormatKind::kMmddyy:
    case FormatKind::kYymmdd:
    case FormatKind::kMonyy: {
      // An infinite value and a date outside the calendar both end as an empty text, which becomes
      // asterisks.
      const std::string text = std::isfinite(value) ? dateText(format.kind, value, width) : "";
      return text.empty() ? std::string(static_cast<size_t>(width), '*')
                          : rightAligned(text, width);
    }
    case FormatKind::kDatetime: {
      const std::string text = std::isfinite(value) ? datetimeText(value, width) : "";
      return text.empty() ? std::string(static_cast<size_t>(width), '*')
                          : rightAligned(text, width);
    }
    // Besides the best format, this takes a number written with a character format.
    default:
      return formatBestField(value, width);
  }
}

std::string formatTextField(const ValueFormat& format, std::string_view text, int32_t width) {
  if (width <= 0) width = format.width;
  // With no width from the caller or the format, the field is as long as the text, so nothing is
  // cut or padded.
  if (width <= 0) width = static_cast<int32_t>(text.size());
  // Widths count bytes and not characters.
  size_t cut = std::min(text.size(), static_cast<size_t>(width));
  // Back up over continuation bytes so that no UTF-8 sequence is split.
  if (cut < text.size())
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string field(text.substr(0, cut));
  // Backing up can leave the text shorter than the width even when it was cut. A letter followed
  // by a two-byte character in width 2 keeps just the letter, and one blank fills the field.
  field.append(static_cast<size_t>(width) - field.size(), ' ');
  return field;
}

}  // namespace host
