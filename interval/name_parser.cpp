// The interval-name parser and its text routines. A name is an optional "DT" (or "T") prefix,
// a base name, for WEEKDAY the weekend days as digits followed by 'W', an optional multiplier
// and an optional '.' and shift; a name that is no built-in interval is looked up through the
// custom-interval service.
#include "interval/name_parser.h"

#include <array>
#include <limits>
#include <string_view>

#include "interval/char_classes.h"
#include "interval/custom_intervals.h"
#include "interval/default_formats.h"
#include "interval/kind_names.h"
#include "runtime/messages.h"
#include "runtime/wide_text.h"

namespace {

constexpr int64_t kMaxMultiplier = std::numeric_limits<int32_t>::max();

struct WrittenForm {
  std::u16string_view text;
  uint8_t kind;
};

// Every accepted spelling of the built-in kinds, upper-case, without the DT prefix.
constexpr WrittenForm kWrittenForms[] = {
    {u"NONE", kIvlNone},
    {u"OBS", kIvlObs},
    {u"SECOND", kIvlSecond},
    {u"SECONDS", kIvlSecond},
    {u"SEC", kIvlSecond},
    {u"MINUTE", kIvlMinute},
    {u"MINUTES", kIvlMinute},
    {u"MIN", kIvlMinute},
    {u"HOUR", kIvlHour},
    {u"HOURLY", kIvlHour},
    {u"HOURS", kIvlHour},
    {u"HR", kIvlHour},
    {u"DAY", kIvlDay},
    {u"DAILY", kIvlDay},
    {u"DAYS", kIvlDay},
    {u"WEEKDAY", kIvlWeekday},
    {u"WEEKDAYS", kIvlWeekday},
    {u"WEEK", kIvlWeek},
    {u"WEEKLY", kIvlWeek},
    {u"WEEKS", kIvlWeek},
    {u"WEEKV", kIvlWeekV},
    {u"TENDAY", kIvlTenday},
    {u"SEMIMONTH", kIvlSemimonth},
    {u"SEMIMONTHLY", kIvlSemimonth},
    {u"SEMIMONTHS", kIvlSemimonth},
    {u"SEMIMON", kIvlSemimonth},
    {u"MONTH", kIvlMonth},
    {u"MONTHLY", kIvlMonth},
    {u"MONTHS", kIvlMonth},
    {u"MON", kIvlMonth},
    {u"R445MON", kIvlR445Mon},
    {u"R454MON", kIvlR454Mon},
    {u"R544MON", kIvlR544Mon},
    {u"QTR", kIvlQtr},
    {u"QUARTER", kIvlQtr},
    {u"QUARTERLY", kIvlQtr},
    {u"QUARTERS", kIvlQtr},
    {u"QTRLY", kIvlQtr},
    {u"QTRS", kIvlQtr},
    {u"R445QTR", kIvlR445Qtr},
    {u"R454QTR", kIvlR454Qtr},
    {u"R544QTR", kIvlR544Qtr},
    {u"SEMIYEAR", kIvlSemiyear},
    {u"SEMIYEARLY", kIvlSemiyear},
    {u"SEMIYEARS", kIvlSemiyear},
    {u"SEMIYR", kIvlSemiyear},
    {u"SEMIANNUAL", kIvlSemiyear},
    {u"SEMIANN", kIvlSemiyear},
    {u"YEAR", kIvlYear},
    {u"YEARS", kIvlYear},
    {u"YEARLY", kIvlYear},
    {u"YR", kIvlYear},
    {u"ANNUAL", kIvlYear},
    {u"ANNUALLY", kIvlYear},
    {u"ANNUALS", kIvlYear},
    {u"R445YR", kIvlR445Yr},
    {u"R454YR", kIvlR454Yr},
    {u"R544YR", kIvlR544Yr},
    {u"YEARV", kIvlYearV},
};

int findWrittenForm(const char16_t* text, int64_t length) {
  const std::u16string_view candidate(text, static_cast<size_t>(length));
  for (const WrittenForm& form : kWrittenForms)
    if (form.text == candidate) return form.kind;
  return -1;
}

bool isAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Decimal value of count digits; 102 for a unit that is not an ASCII digit. Values beyond the
// 32-bit range are reported as kMaxMultiplier + 1 (the caller only tests against the range).
int32_t readDecimal(const char16_t* digits, int64_t count, int64_t& value) {
  value = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (!ivlIsDigit(digits[i]) || !isAsciiDigit(digits[i])) return kIvlBadSyntax;
    value = value * 10 + (digits[i] - u'0');
    if (value > kMaxMultiplier) value = kMaxMultiplier + 1;
  }
  return kIvlOk;
}

// The parts of a name once its kind is known.
struct NameParts {
  int64_t baseEnd = 0;  // end of the base name (and of the weekend digits' start)
  int64_t mark = -1;    // position of the weekend 'W', or -1
  int64_t tailStart = 0;
  int64_t point = -1;  // position of the '.' in the whole name, or -1
};

// Look-up of a name that is no built-in interval: the base name, then the whole name, each
// through the remembered table's service and then the remembered service. Gives the service
// that knows the name; wholeName tells that it knew the whole name (no multiplier or shift).
CustomIntervalService* lookUpCustom(const char16_t* name, int64_t length, int64_t baseLength,
                                    CustomIntervalTable* rememberedTable,
                                    CustomIntervalService* rememberedService, bool& wholeName) {
  CustomIntervalService* tableService =
      rememberedTable != nullptr ? rememberedTable->service : nullptr;
  const std::array<CustomIntervalService*, 2> services = {tableService, rememberedService};
  wholeName = false;
  if (baseLength > 0) {
    for (CustomIntervalService* service : services)
      if (ivlCustomIsKnown(service, name, baseLength) == kIvlCustom) return service;
  }
  wholeName = true;
  for (CustomIntervalService* service : services)
    if (ivlCustomIsKnown(service, name, length) == kIvlCustom) return service;
  return nullptr;
}

// Completes a custom interval: fetches its table, and takes its domain from the table's default
// format (DATETIME..., DATE..., else observations) and its own format name and width.
int32_t finishCustom(TimeInterval* d, CustomIntervalService* service) {
  d->customService = service;
  d->customTable = nullptr;
  CustomIntervalTable* table = nullptr;
  if (ivlCustomTable(d, &table) != 0 || table == nullptr) return kIvlUnknownName;
  d->customTable = table;
  if (table->service != nullptr) d->customService = table->service;
  char16_t format[32];
  int16_t formatLength = 0, width = 0, shortWidth = 0;
  d->domain = kIvlDomainObs;
  if (ivlCustomDefaultFormat(d, format, &formatLength, &width, &shortWidth) == 0) {
    const std::u16string_view text(format, static_cast<size_t>(formatLength));
    if (text.starts_with(u"DATETIME"))
      d->domain = kIvlDomainDatetime;
    else if (text.starts_with(u"DATE"))
      d->domain = kIvlDomainDate;
  }
  if (table->formatName != nullptr && table->formatNameLength > 0) {
    d->formatNameLength = static_cast<int16_t>(
        ivlCopyPadded(table->formatName, table->formatNameLength, d->formatName, 9));
    d->formatWidth = static_cast<int16_t>(table->formatWidth);
  }
  return kIvlOk;
}

}  // namespace

int32_t ivlParseName(const char16_t* name, int64_t length, TimeInterval* d) {
  if (name == nullptr || d == nullptr) return kIvlNullArgument;
  if (length < 0) length = rtWideLength(name);
  if (length < 1 || length > kIvlMaxNameLength) return kIvlBadLength;

  CustomIntervalTable* rememberedTable = nullptr;
  CustomIntervalService* rememberedService = nullptr;
  if (d->kind == kIvlCustom) {
    rememberedTable = d->customTable;
    rememberedService = d->customService;
  }
  *d = TimeInterval{};
  d->nameLength = static_cast<int16_t>(length);
  for (int64_t i = 0; i < length; ++i) d->name[i] = name[i];
  d->multiplier = 1;

  std::array<char16_t, kIvlMaxNameLength + 1> upper{};
  for (int64_t i = 0; i < length; ++i) upper[i] = name[i];
  rtWideUpcase(upper.data(), length);

  // A retail pattern counts only as R445YR, R445QTR or R445MON (and 454, 544).
  int64_t retail = -1;
  for (const char16_t* pattern : {u"445", u"454", u"544"}) {
    const int64_t t = ivlWideFind(upper.data(), length, pattern, 3);
    if (t < 0) continue;
    const std::u16string_view rest(upper.data() + t + 3, static_cast<size_t>(length - t - 3));
    if (t > 0 && upper[t - 1] == u'R' &&
        (rest.starts_with(u"YR") || rest.starts_with(u"QTR") || rest.starts_with(u"MON")))
      retail = t;
    break;
  }

  // The base part: letters, and the retail digits as if they were letters.
  int64_t j = 0;
  while (j < length) {
    if (j == retail) {
      j += 3;
      continue;
    }
    if (!ivlIsLetter(upper[j])) break;
    ++j;
  }

  // The rest: digits, one weekend 'W' before any '.', and one '.'.
  NameParts parts;
  bool custom = false;
  for (int64_t i = j; i < length && !custom; ++i) {
    const char16_t c = upper[i];
    if (c == u'W') {
      if (parts.mark < 0 && parts.point < 0)
        parts.mark = i;
      else
        custom = true;
    } else if (c == u'.') {
      if (parts.point >= 0) return kIvlBadSyntax;
      parts.point = i;
    } else if (!ivlIsDigit(c)) {
      custom = true;
    }
  }

  if (!custom && j == 0) {
    // A pure observation count: digits, optionally a point with nothing behind it.
    if (parts.mark >= 0) return kIvlBadSyntax;
    const int64_t digits = parts.point >= 0 ? parts.point : length;
    int64_t value = 1;
    if (digits > 0) {
      if (const int32_t status = readDecimal(upper.data(), digits, value); status != kIvlOk)
        return status;
      if (value > kMaxMultiplier || value == 0) return kIvlBadMultiplier;
    }
    if (parts.point >= 0 && parts.point + 1 < length) return kIvlBadShift;
    d->domain = kIvlDomainObs;
    d->kind = kIvlObs;
    d->multiplier = static_cast<int32_t>(value);
    return kIvlOk;
  }

  int kind = -1;
  char16_t domain = 0;
  if (!custom) {
    const char16_t* base = upper.data();
    int64_t baseLength = j;
    if (baseLength > 1 && base[0] == u'D' && base[1] == u'T') {
      base += 2;
      baseLength -= 2;
      domain = kIvlDomainDatetime;
    } else if (base[0] == u'T' && (baseLength < 2 || base[1] != u'E')) {
      base += 1;
      baseLength -= 1;
      domain = kIvlDomainDatetime;
    }
    if (baseLength >= 2) kind = findWrittenForm(base, baseLength);
  }
  parts.baseEnd = j;
  parts.tailStart = j;

  CustomIntervalService* customService = nullptr;
  if (kind < 0) {
    int64_t baseLength = j;
    if (custom) {
      // Positions again from the whole name: the last point, the digits before it.
      int64_t lastPoint = -1;
      for (int64_t i = 0; i < length; ++i)
        if (name[i] == u'.') lastPoint = i;
      if (lastPoint >= 0) {
        for (int64_t i = lastPoint + 1; i < length; ++i)
          if (!ivlIsDigit(name[i])) return kIvlBadSyntax;
      }
      int64_t runStart = lastPoint >= 0 ? lastPoint : length;
      while (runStart > 0 && ivlIsDigit(name[runStart - 1])) --runStart;
      baseLength = runStart;
      parts = NameParts{runStart, -1, runStart, lastPoint};
    }
    bool wholeName = false;
    customService =
        lookUpCustom(name, length, baseLength, rememberedTable, rememberedService, wholeName);
    if (customService == nullptr) return kIvlUnknownName;
    kind = kIvlCustom;
    if (wholeName) parts = NameParts{length, -1, length, -1};
  }
  d->kind = static_cast<uint8_t>(kind);
  d->domain = domain;

  // Weekend days of WEEKDAY: digits 1..7 before the 'W'.
  if (kind == kIvlWeekday) {
    d->workdays = 5;
    d->weekend[0] = d->weekend[6] = 1;
    if (parts.mark >= 0) {
      const int64_t count = parts.mark - parts.baseEnd;
      if (count < 1 || count > 6) return kIvlBadSyntax;
      d->weekend[0] = d->weekend[6] = 0;
      for (int64_t i = parts.baseEnd; i < parts.mark; ++i) {
        const char16_t c = upper[i];
        if (c < u'1' || c > u'7') return kIvlBadSyntax;
        d->weekend[c - u'1'] = 1;
      }
      int workdays = 7;
      for (uint8_t flag : d->weekend) workdays -= flag;
      if (workdays == 0) return kIvlBadSyntax;
      d->workdays = static_cast<uint8_t>(workdays);
      parts.tailStart = parts.mark + 1;
    }
  } else if (parts.mark >= 0) {
    return kIvlBadSyntax;
  }

  // Multiplier and shift.
  if (parts.tailStart < length) {
    if (kind == kIvlNone) return kIvlUnknownName;
    const int64_t tailPoint = parts.point >= 0 ? parts.point - parts.tailStart : -1;
    int32_t multiplier = 1, shift = 0;
    if (const int32_t status =
            ivlParseMultShift(upper.data() + parts.tailStart, length - parts.tailStart, tailPoint,
                              &multiplier, &shift);
        status != kIvlOk)
      return status;
    d->multiplier = multiplier;
    if (shift > 0) {
      if (shift > int64_t{multiplier} * ivlShiftUnits(kind)) return kIvlBadShift;
      d->shift = shift - 1;
    }
  }

  if (kind == kIvlCustom) return finishCustom(d, customService);
  if (d->domain == 0) {
    if (kind == kIvlNone)
      d->domain = kIvlDomainNone;
    else if (kind == kIvlObs)
      d->domain = kIvlDomainObs;
    else if (kind < kIvlDay)
      d->domain = kIvlDomainDatetime;
    else
      d->domain = kIvlDomainDate;
  }
  return kIvlOk;
}

int32_t ivlMakeInterval(int32_t kind, int32_t multiplier, int32_t shift, TimeInterval* d) {
  if (multiplier < 0) return kIvlBadMultiplier;
  if (shift < 0) return kIvlBadShift;
  const char16_t* base = ivlKindBaseName(kind);
  if (base == nullptr || kind == kIvlR445Yr || kind == kIvlR454Yr || kind == kIvlR544Yr)
    return kIvlUnknownName;
  std::array<char16_t, 48> text{};
  int64_t length = 0;
  for (const char16_t* c = base; *c != 0; ++c) text[length++] = *c;
  if (multiplier != 0) length += ivlFormatInt(multiplier, text.data() + length);
  if (shift != 0) {
    text[length++] = u'.';
    length += ivlFormatInt(shift, text.data() + length);
  }
  if (d == nullptr) return kIvlNullArgument;
  *d = TimeInterval{};
  return ivlParseName(text.data(), length, d);
}

int32_t ivlParseMultShift(const char16_t* tail, int64_t count, int64_t pointPosition,
                          int32_t* multiplier, int32_t* shift) {
  int32_t m = 1, s = 0;
  const int64_t digits = pointPosition >= 0 ? pointPosition : count;
  if (digits > 0) {
    int64_t value = 0;
    if (const int32_t status = readDecimal(tail, digits, value); status != kIvlOk) return status;
    if (value > kMaxMultiplier || value == 0) return kIvlBadMultiplier;
    m = static_cast<int32_t>(value);
  }
  if (pointPosition >= 0 && pointPosition + 1 < count) {
    int64_t value = 0;
    if (const int32_t status =
            readDecimal(tail + pointPosition + 1, count - pointPosition - 1, value);
        status != kIvlOk)
      return status;
    if (value > kMaxMultiplier || value == 0) return kIvlBadShift;
    s = static_cast<int32_t>(value);
  }
  if (multiplier != nullptr) *multiplier = m;
  if (shift != nullptr) *shift = s;
  return kIvlOk;
}

int32_t ivlFormatInt(int32_t value, char16_t* text) {
  char16_t digits[12];
  int32_t count = 0;
  int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int32_t written = 0;
  if (value < 0) text[written++] = u'-';
  while (count > 0) text[written++] = digits[--count];
  return written;
}

int64_t ivlWideFind(const char16_t* text, int64_t count, const char16_t* pattern,
                    int64_t patternCount) {
  if (patternCount <= 0) return 0;
  if (text == nullptr || count <= 0 || pattern == nullptr) return -1;
  const std::u16string_view haystack(text, static_cast<size_t>(count));
  const size_t at = haystack.find(std::u16string_view(pattern, static_cast<size_t>(patternCount)));
  return at == std::u16string_view::npos ? -1 : static_cast<int64_t>(at);
}

int64_t ivlCopyPadded(const char16_t* text, int64_t count, char16_t* buffer, int64_t capacity) {
  // One piece, no separator: the runtime's join pads with blanks or ends with a zero.
  return rtJoinWide(buffer, capacity, -1, 1, text, count > 0 ? count : int64_t{0});
}

int32_t ivlShiftUnits(int32_t kind) {
  switch (kind) {
    case kIvlWeek:
    case kIvlWeekV:
      return 7;
    case kIvlQtr:
    case kIvlR445Qtr:
    case kIvlR454Qtr:
    case kIvlR544Qtr:
      return 3;
    case kIvlSemiyear:
      return 6;
    case kIvlYear:
    case kIvlR445Yr:
    case kIvlR454Yr:
    case kIvlR544Yr:
      return 12;
    case kIvlYearV:
      return 52;
    default:
      return 1;
  }
}

const char* ivlParseStatusText(int32_t status) {
  switch (status) {
    case kIvlOk:
      return "the interval name is valid";
    case kIvlBadMultiplier:
      return "the multiplier must be a whole number from 1 to 2147483647";
    case kIvlBadShift:
      return "the shift must be a whole number from 1 up to the multiplier times the "
             "interval's shift units";
    case kIvlBadLength:
      return "the name is empty or longer than 21 characters";
    case kIvlBadSyntax:
      return "the name holds an invalid character, or a malformed weekend or shift part";
    case kIvlUnknownName:
      return "the name is neither a built-in interval nor a known custom interval";
    case kIvlNullArgument:
      return "no name or no descriptor was given";
    default:
      return "the interval name could not be parsed";
  }
}
